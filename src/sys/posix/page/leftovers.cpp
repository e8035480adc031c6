#include "sys/posix/page/leftovers.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/text.h"

namespace sys {

namespace {

const char kPrefix[] = ".tolvane-";
const char kEnding[] = ".tmp";

bool IsHiddenName(Text name) {
  Text prefix = TextOf(kPrefix), ending = TextOf(kEnding);
  return name.size > prefix.size + ending.size && SameText(Text{name.data, prefix.size}, prefix) &&
         SameText(Text{name.data + name.size - ending.size, ending.size}, ending);
}

// The file at `name` of `folder`, where it is this user's regular file that nobody holds:
// opened and locked now, it stays the file of a dead run while the lock is held.
void RemoveIfLeftOver(int folder, const char* name) {
  int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened, named;
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
      flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino) {
    unlinkat(folder, name, 0);
  }
  close(fd);
}

}  // namespace

void ChooseHiddenName(int attempt, char (&name)[NAME_MAX + 1]) {
  snprintf(name, sizeof name, "%s%d-%d%s", kPrefix, static_cast<int>(getpid()), attempt, kEnding);
}

bool LockNewFile(int fd) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    // Where the file system has no locks, other runs cannot lock it either, and leave it.
    if (errno != EINTR) return true;
  }
}

void RemoveLeftovers(int folder_fd) {
  int folder = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  alignas(8) static char entries[16384];
  for (;;) {
    long got = getdents64(folder, entries, sizeof entries);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const dirent64* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      bool maybe_file = entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN;
      if (maybe_file && IsHiddenName(TextOf(entry->d_name)))
        RemoveIfLeftOver(folder, entry->d_name);
    }
  }
  close(folder);
}

}  // namespace sys
