// The index file on a POSIX system: the new page's file (new_page.h), put in place of the
// old page once it is closed.
#include <errno.h>
#include <unistd.h>

#include "sys/posix/page/new_page.h"
#include "sys/system.h"

namespace sys {

static int IndexFd = -1;

void CreateIndexFile(Text name) {
  IndexFd = BeginNewPage(name);
}

void WriteIndexFile(Text bytes) {
  while (bytes.size > 0) {
    ssize_t written = write(IndexFd, bytes.data, bytes.size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      Fail(Failure::kWriteIndex, NewPageName(),
           written < 0 ? static_cast<uint32_t>(errno) : ENOSPC);
    }
    bytes.data += written;
    bytes.size -= static_cast<size_t>(written);
  }
}

void CloseIndexFile() {
  PutNewPageInPlace();
  IndexFd = -1;
}

}  // namespace sys
