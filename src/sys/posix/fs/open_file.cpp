#include "sys/posix/fs/open_file.h"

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

// Whether `name` of the folder `dir_fd` leads, by its own status, to the file of `status`.
bool NameLeadsTo(int dir_fd, const char* name, const struct stat& status) {
  struct stat named;
  return name != nullptr && fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == status.st_dev && named.st_ino == status.st_ino;
}

// Whether the file of `status`, opened as `name` of `dir_fd`, is the one listed.
bool IsListed(const struct stat& status, ListedFile listed, int dir_fd, const char* name) {
  if (listed.inode == 0) return true;
  if (status.st_dev != listed.device) return false;
  return listed.by_name ? NameLeadsTo(dir_fd, name, status) : status.st_ino == listed.inode;
}

// Where the file open as `fd` (`name` of `dir_fd`, if given) is the regular file the
// listing found, it is kept; else it is closed unread, and -1.
int KeptIfListed(int fd, ListedFile listed, struct stat& status, int dir_fd, const char* name) {
  if (fd < 0) return fd;
  bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  bool same = regular && IsListed(status, listed, dir_fd, name);
  if (same) return fd;
  close(fd);
  errno = regular ? ENOENT : ENXIO;  // the file listed is not there, or no regular file
  return -1;
}

// Whether the way of the link `name`, which failed with `code`, goes through /proc: its
// target is there, or it loops only where /proc's descriptor links are not followed.
bool LeadsThroughProc(int dir_fd, const char* name, int code) {
  constexpr char kProc[] = "/proc/";
  char target[sizeof kProc - 1];
  ssize_t size = readlinkat(dir_fd, name, target, sizeof target);
  bool in_proc = size == static_cast<ssize_t>(sizeof target);
  for (size_t i = 0; in_proc && i < sizeof target; ++i) in_proc = target[i] == kProc[i];
  struct stat status;
  return in_proc || (code == ELOOP && (fstatat(dir_fd, name, &status, 0) == 0 || errno != ELOOP));
}

}  // namespace

int OpenRegularFile(int dir_fd, const char* name, bool through_link, ListedFile listed,
                    struct stat& status) {
  int fd = through_link ? OpenAt2(dir_fd, name, kFileFlags, RESOLVE_NO_MAGICLINKS)
                        : openat(dir_fd, name, kFileFlags | O_NOFOLLOW);
  return KeptIfListed(fd, listed, status, dir_fd, name);
}

int OpenRegularFileBelow(int dir_fd, const char* path, ListedFile listed) {
  constexpr uint64_t kBeneath = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  struct stat status;
  return KeptIfListed(OpenAt2(dir_fd, path, kFileFlags, kBeneath), listed, status, dir_fd, nullptr);
}

int StatThroughLink(int dir_fd, const char* name, struct stat& status) {
  int fd = OpenAt2(dir_fd, name, O_PATH | O_CLOEXEC, RESOLVE_NO_MAGICLINKS);
  if (fd < 0 && errno == ENOSYS) {
    // Kernels before 5.6 know no such resolution: the link is followed as it stands.
    return fstatat(dir_fd, name, &status, 0) == 0 ? 0 : errno;
  }
  if (fd < 0) {
    // Where a link of /proc leads, and whether it leads anywhere at this moment, depends on
    // what the process holds: no more than the refusal is told.
    int code = errno;
    return (code == ENOENT || code == ELOOP) && LeadsThroughProc(dir_fd, name, code) ? EPERM : code;
  }
  int code = fstat(fd, &status) == 0 ? 0 : errno;
  close(fd);
  return code;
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

int OpenFolderAfresh(int folder_fd) {
  return openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace sys
