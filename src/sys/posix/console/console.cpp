// Console output on standard output, and what goes wrong on standard error. A standard
// output that fails takes nothing more of the run and is named once, at its end; a
// standard error that fails is ignored, as there is nowhere left to say so.
#include "sys/posix/console/console.h"

#include <errno.h>
#include <unistd.h>

#include "sys/posix/console/error_output.h"
#include "sys/posix/console/statuses.h"
#include "sys/system.h"

namespace sys {

namespace {

// The reason the first write to standard output failed; 0 while none has. Written on the
// run's thread alone, where the console is written.
int ConsoleFailure = 0;

// 0 once every byte is written, else the reason the write stopped.
int WriteAllTo(int fd, Text bytes) {
  while (bytes.size > 0) {
    ssize_t written = write(fd, bytes.data, bytes.size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes.data += written;
    bytes.size -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace

void WriteConsole(Text bytes) {
  if (ConsoleFailure == 0) ConsoleFailure = WriteAllTo(STDOUT_FILENO, bytes);
}

void WriteErrorOutput(Text bytes) {
  WriteAllTo(STDERR_FILENO, bytes);
}

int StatusAfterConsole(int status) {
  if (ConsoleFailure == 0) return status;
  WriteErrorText("FEHLER: Die Standardausgabe kann nicht geschrieben werden: ");
  WriteErrorText(ReasonFor(ConsoleFailure));
  WriteErrorOutput(TextOf(ConsoleLineEnd));
  return status == kCompleteStatus ? kConsoleStatus : status;
}

}  // namespace sys
