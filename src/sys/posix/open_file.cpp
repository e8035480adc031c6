#include "sys/posix/open_file.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sys {

namespace {

constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int OpenAt2(int dir_fd, const char* name, int flags, uint64_t resolve) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  how.resolve = resolve;
  return static_cast<int>(syscall(SYS_openat2, dir_fd, name, &how, sizeof how));
}

// Where the file open as `fd` is the regular file the listing found, it is kept; else it
// is closed unread, and -1.
int KeptIfListed(int fd, ListedFile listed, struct stat& status) {
  if (fd < 0) return fd;
  bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  bool same =
      listed.inode == 0 || (status.st_dev == listed.device && status.st_ino == listed.inode);
  if (regular && same) return fd;
  close(fd);
  errno = regular ? ENOENT : EINVAL;  // the file listed is not there, or no regular file
  return -1;
}

}  // namespace

int OpenRegularFile(int dir_fd, const char* name, bool through_link, ListedFile listed,
                    struct stat& status) {
  int fd = through_link ? OpenAt2(dir_fd, name, kFileFlags, RESOLVE_NO_MAGICLINKS)
                        : openat(dir_fd, name, kFileFlags | O_NOFOLLOW);
  return KeptIfListed(fd, listed, status);
}

int OpenRegularFileBelow(int dir_fd, const char* path, ListedFile listed) {
  constexpr uint64_t kBeneath = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  struct stat status;
  return KeptIfListed(OpenAt2(dir_fd, path, kFileFlags, kBeneath), listed, status);
}

bool StatThroughLink(int dir_fd, const char* name, struct stat& status) {
  int fd = OpenAt2(dir_fd, name, O_PATH | O_CLOEXEC, RESOLVE_NO_MAGICLINKS);
  if (fd < 0) {
    // Kernels before 5.6 know no such resolution: the link is followed as it stands.
    return errno == ENOSYS && fstatat(dir_fd, name, &status, 0) == 0;
  }
  bool known = fstat(fd, &status) == 0;
  close(fd);
  return known;
}

int OpenFolderBelow(int dir_fd, const char* name) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd =
      OpenAt2(dir_fd, name, kFlags, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
  if (fd >= 0 || errno != ENOSYS) return fd;
  // Before Linux 5.6: one name at a time, none of them a link.
  int at = dir_fd;
  char component[4096];  // the paths asked for here are shorter
  for (const char* rest = name;;) {
    const char* end = rest;
    while (*end != 0 && *end != '/') ++end;
    size_t size = static_cast<size_t>(end - rest);
    if (size >= sizeof component) {
      errno = ENAMETOOLONG;
      fd = -1;
    } else {
      for (size_t i = 0; i < size; ++i) component[i] = rest[i];
      component[size] = 0;
      fd = openat(at, component, kFlags);
    }
    int error = errno;
    if (at != dir_fd) close(at);
    errno = error;
    if (fd < 0 || *end == 0) return fd;
    at = fd;
    rest = end + 1;
  }
}

}  // namespace sys
