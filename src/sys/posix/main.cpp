// Start-up of the program on a POSIX system.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "run/main_block.h"
#include "sys/posix/console/statuses.h"
#include "sys/posix/interruptions.h"
#include "sys/posix/process.h"
#include "sys/posix/walk/walk_stack.h"

// A descriptor 0, 1 or 2 that is closed would be handed to the next file we open, and
// console text would land in the index file.
static void KeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) _exit(sys::kSystemStatus);
  }
}

// The run's thread takes the interruptions; the one that started it only waits.
static void RunInterruptibly() {
  sys::AllowInterruptions();
  RunProgram();
}

int main(int argc, char** argv) {
  KeepStandardDescriptorsOpen();
  signal(SIGPIPE, SIG_IGN);  // a closed console never ends the run
  sys::KeepArguments(argc, argv);
  sys::CatchInterruptions();
  sys::RunOnWalkStack(RunInterruptibly);
}
