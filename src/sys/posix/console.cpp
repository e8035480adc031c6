// Console output on standard output. A console that fails or is gone is ignored.
#include <errno.h>
#include <unistd.h>

#include "sys/system.h"

namespace sys {

void WriteConsole(Text bytes) {
  while (bytes.size > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes.data, bytes.size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.data += written;
    bytes.size -= static_cast<size_t>(written);
  }
}

}  // namespace sys
