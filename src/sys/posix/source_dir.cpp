// Whether the source directory can be listed, asked before the index file is made: the
// folder is opened as the walk opens it and read once, so that one that opens but cannot
// be read fails here too. What was read is dropped; the walk lists the folder afresh.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "sys/system.h"
#include "text/zero_ended.h"

namespace sys {

int CheckSourceDir(Text path) {
  static char name[PATH_MAX];
  if (!CopyZeroEnded(path, name)) return ENAMETOOLONG;
  int fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  alignas(8) char entries[4096];  // room for the longest entry there is
  int code = getdents64(fd, entries, sizeof entries) < 0 ? errno : 0;
  close(fd);
  return code;
}

}  // namespace sys
