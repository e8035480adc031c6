// Start-up and end of the program on a POSIX system; the command line is argv as the
// system hands it over, each argument whole.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "run/main_block.h"
#include "sys/system.h"

static int ArgCount;
static char** ArgVector;

// A descriptor 0, 1 or 2 that is closed would be handed to the next file we open, and
// console text would land in the index file.
static void KeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) _exit(127);
  }
}

int main(int argc, char** argv) {
  KeepStandardDescriptorsOpen();
  signal(SIGPIPE, SIG_IGN);  // a closed console never ends the run
  ArgCount = argc > 0 ? argc - 1 : 0;
  ArgVector = argv;
  RunProgram();
}

namespace sys {

size_t ArgumentCount() {
  return static_cast<size_t>(ArgCount);
}

Text Argument(size_t position) {
  return TextOf(ArgVector[position]);
}

void Exit(int status) {
  exit(status);
}

}  // namespace sys
