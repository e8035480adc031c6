#include "sys/posix/page/walked_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/posix/fs/source_dir.h"
#include "text/text.h"

namespace sys {

namespace {

// Deeper than any path the system can name.
constexpr int kDeepestFolder = PATH_MAX / 2;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `source` is `folder_fd` or a folder above it; true where the way up fails.
bool BelowOrAt(int folder_fd, const struct stat& source) {
  int fd = fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  struct stat seen;
  for (int level = 0; fd >= 0 && level < kDeepestFolder; ++level) {
    if (fstat(fd, &seen) != 0) break;
    if (SameFile(seen, source)) break;
    int parent = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat above;
    bool at_top = parent >= 0 && fstat(parent, &above) == 0 && SameFile(above, seen);
    close(fd);
    fd = parent;
    if (at_top) {
      close(fd);
      return false;
    }
  }
  if (fd >= 0) close(fd);
  return true;
}

// The mount point field of a line of /proc/self/mountinfo (its fifth), with the octal
// escapes of blanks and backslashes undone; false where the line has none.
bool MountPointOf(const char* line, size_t size, char (&point)[PATH_MAX]) {
  size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    while (at < size && line[at] != ' ') ++at;
    ++at;
  }
  size_t out = 0;
  for (; at < size && line[at] != ' ' && out + 1 < sizeof point; ++out) {
    bool escape = line[at] == '\\' && at + 3 < size;
    point[out] = escape ? static_cast<char>((line[at + 1] - '0') * 64 + (line[at + 2] - '0') * 8 +
                                            (line[at + 3] - '0'))
                        : line[at];
    at += escape ? 4 : 1;
  }
  point[out] = 0;
  return out > 0;
}

bool StrictlyBelow(const char* path, const char* folder) {
  Text top = TextOf(folder);
  if (top.size == 1) return TextOf(path).size > 1;  // the source is /
  return SameText(Text{path, TextOf(path).size < top.size ? 0 : top.size}, top) &&
         path[top.size] == '/';
}

// Whether a file system is mounted below `source`; true where that cannot be read.
bool MountsBelow(const char* source) {
  int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  static char chunk[16384];
  size_t held = 0;
  bool found = false, whole = true;
  for (;;) {
    ssize_t got = read(fd, chunk + held, sizeof chunk - held);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) whole = false;
    if (got <= 0) break;
    held += static_cast<size_t>(got);
    size_t start = 0;
    for (size_t end = 0; end < held && !found; ++end) {
      if (chunk[end] != '\n') continue;
      char point[PATH_MAX];
      found = MountPointOf(chunk + start, end - start, point) && StrictlyBelow(point, source);
      start = end + 1;
    }
    if (found) break;
    if (start == 0 && held == sizeof chunk) {  // a line longer than the chunk
      whole = false;
      break;
    }
    memmove(chunk, chunk + start, held - start);
    held -= start;
  }
  close(fd);
  return found || !whole;
}

}  // namespace

bool MayBeWalked(int folder_fd) {
  const char* source_path = CheckedSourcePath();
  struct stat source;
  if (source_path == nullptr || stat(source_path, &source) != 0) return true;
  return BelowOrAt(folder_fd, source) || MountsBelow(source_path);
}

}  // namespace sys
