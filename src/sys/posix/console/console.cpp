// Console output on standard output, and what goes wrong on standard error. A console that
// fails or is gone is ignored.
#include <errno.h>
#include <unistd.h>

#include "sys/system.h"

namespace sys {

static void WriteAllTo(int fd, Text bytes) {
  while (bytes.size > 0) {
    ssize_t written = write(fd, bytes.data, bytes.size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.data += written;
    bytes.size -= static_cast<size_t>(written);
  }
}

void WriteConsole(Text bytes) {
  WriteAllTo(STDOUT_FILENO, bytes);
}

void WriteErrorOutput(Text bytes) {
  WriteAllTo(STDERR_FILENO, bytes);
}

}  // namespace sys
