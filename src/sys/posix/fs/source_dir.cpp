// Whether the source directory can be listed, asked before the index file is made: the
// folder is opened as the walk opens it and read once, so that one that opens but cannot
// be read fails here too. The folder stays open for the walk, which lists it from the start
// again once the index file exists: so that it lists the very folder found here, however the
// path changes meanwhile, and needs no descriptor the index file may have taken.
#include "sys/posix/fs/source_dir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "sys/posix/fs/open_file.h"
#include "sys/system.h"
#include "text/zero_ended.h"

namespace sys {

// The check's descriptor, then the walk's, until the source's level takes it; errno of a
// check's descriptor that could not be made ready.
static int Checked = -1;
static int CheckedCode = EBADF;
static int Kept = -1;
static char RealPath[PATH_MAX];

// The folder is opened by the path it has at this moment, which the links then lead to,
// whatever happens to the name the user gave afterwards.
int CheckSourceDir(Text path) {
  static char name[PATH_MAX];
  if (!CopyZeroEnded(path, name)) return ENAMETOOLONG;
  if (realpath(name, RealPath) == nullptr) return errno;
  int fd = open(RealPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  alignas(8) char entries[4096];  // room for the longest entry there is
  if (getdents64(fd, entries, sizeof entries) < 0) {
    int code = errno;
    close(fd);
    return code;
  }
  Checked = fd;
  return 0;
}

// The check's descriptor, to be listed from the start: the folder opened afresh, or where no
// descriptor is left for that, sought back. -1 with errno where neither works.
static int ListedFromStart(int fd) {
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  int fresh = OpenFolderAfresh(fd);
  if (fresh >= 0) {
    close(fd);
    return fresh;
  }
  if (lseek(fd, 0, SEEK_SET) == 0) return fd;
  int code = errno;
  close(fd);
  errno = code;
  return -1;
}

bool KeepSource() {
  Checked = ListedFromStart(Checked);
  if (Checked < 0) {
    CheckedCode = errno;
    return false;
  }
  Kept = fcntl(Checked, F_DUPFD_CLOEXEC, 0);
  return Kept >= 0;
}

int TakeSourceListing() {
  int fd = Checked;
  Checked = -1;
  if (fd < 0) errno = CheckedCode;
  return fd;
}

int SourceDescriptor() {
  return Kept;
}

const char* CheckedSourcePath() {
  return RealPath[0] != 0 ? RealPath : nullptr;
}

}  // namespace sys
