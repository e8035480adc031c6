#include "sys/posix/open_file.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sys {

namespace {

// Of a file's flags, those it keeps once it is open.
constexpr int kFileStatusFlags = O_NONBLOCK;
constexpr int kFileFlags = O_RDONLY | kFileStatusFlags | O_NOCTTY | O_CLOEXEC;

int OpenAt2(int dir_fd, const char* name, int flags, uint64_t resolve) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  how.resolve = resolve;
  return static_cast<int>(syscall(SYS_openat2, dir_fd, name, &how, sizeof how));
}

// `value` in decimal digits, NUL-ended, into `to`, which has room for them.
void FormatDecimal(char* to, unsigned value) {
  char digits[12];
  unsigned count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *to++ = digits[--count];
  *to = 0;
}

// The folder of this thread's descriptor links in /proc, opened once by each thread, so that
// a file is opened again through its link in one step; -1 where /proc is missing, asked once
// too, so that a run without /proc does not try again for every file.
int DescriptorLinks() {
  thread_local bool asked = false;
  thread_local int links = -1;
  if (!asked) links = open("/proc/thread-self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
  asked = true;
  return links;
}

bool IsRegular(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

int OpenPlace(int dir_fd, const char* name, bool through_link) {
  return through_link ? OpenAt2(dir_fd, name, O_PATH | O_CLOEXEC, RESOLVE_NO_MAGICLINKS)
                      : openat(dir_fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

int OpenPlacedFile(int place) {
  char link[12];
  FormatDecimal(link, static_cast<unsigned>(place));
  int fd = openat(DescriptorLinks(), link, kFileFlags);
  int error = errno;
  close(place);
  errno = error;
  return fd;
}

// The file open as `fd`, kept where it is a regular file; else closed, and -1.
static int KeptIfRegular(int fd) {
  if (IsRegular(fd)) return fd;
  close(fd);
  errno = EINVAL;  // not a regular file
  return -1;
}

// The file of `place` opened for reading where it is a regular file; else -1. The place is
// closed.
static int OpenedIfRegular(int place) {
  if (IsRegular(place)) return OpenPlacedFile(place);
  close(place);
  errno = EINVAL;  // not a regular file
  return -1;
}

int OpenFileInOneStep(int dir_fd, const char* name, bool through_link) {
  int fd = through_link ? OpenAt2(dir_fd, name, kFileFlags, RESOLVE_NO_MAGICLINKS)
                        : openat(dir_fd, name, kFileFlags | O_NOFOLLOW);
  return fd < 0 ? fd : KeptIfRegular(fd);
}

int OpenRegularFile(int dir_fd, const char* name, bool through_link) {
  if (DescriptorLinks() < 0) return OpenFileInOneStep(dir_fd, name, through_link);
  int place = OpenPlace(dir_fd, name, through_link);
  return place < 0 ? place : OpenedIfRegular(place);
}

int OpenRegularFileBelow(int dir_fd, const char* path, bool in_one_step) {
  constexpr uint64_t kBeneath = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  if (in_one_step || DescriptorLinks() < 0) {
    int fd = OpenAt2(dir_fd, path, kFileFlags, kBeneath);
    return fd < 0 ? fd : KeptIfRegular(fd);
  }
  int place = OpenAt2(dir_fd, path, O_PATH | O_CLOEXEC, kBeneath);
  return place < 0 ? place : OpenedIfRegular(place);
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

bool ReadAroundCache(int fd, bool around) {
  return fcntl(fd, F_SETFL, kFileStatusFlags | (around ? O_DIRECT : 0)) == 0;
}

}  // namespace sys
