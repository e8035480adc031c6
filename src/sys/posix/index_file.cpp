// The index file on a POSIX system.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <limits.h>

#include "sys/system.h"
#include "text/zero_ended.h"

namespace sys {

static int IndexFd = -1;

void CreateIndexFile(Text name) {
  static char path[PATH_MAX];
  if (!CopyZeroEnded(name, path)) Fail(Failure::kCreateIndex, ENAMETOOLONG);
  IndexFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (IndexFd < 0) Fail(Failure::kCreateIndex, static_cast<uint32_t>(errno));
}

void WriteIndexFile(Text bytes) {
  while (bytes.size > 0) {
    ssize_t written = write(IndexFd, bytes.data, bytes.size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0)
      Fail(Failure::kWriteIndex, written < 0 ? static_cast<uint32_t>(errno) : ENOSPC);
    bytes.data += written;
    bytes.size -= static_cast<size_t>(written);
  }
}

void CloseIndexFile() {
  if (close(IndexFd) != 0) Fail(Failure::kCloseIndex, static_cast<uint32_t>(errno));
  IndexFd = -1;
}

}  // namespace sys
