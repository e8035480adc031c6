#include "sys/posix/page/folder_rules.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sys {

static bool EveryoneMayWriteSticky(const struct stat& folder) {
  return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

bool MayFollowLink(const struct stat& folder, const struct stat& link) {
  return link.st_uid == geteuid() || !EveryoneMayWriteSticky(folder) ||
         folder.st_uid == link.st_uid;
}

// The folder's append-only and immutable flags, where its file system has them and the
// folder may be read; else nothing is known, and the rename alone will tell.
static bool RefusesRenames(int folder_fd) {
  int folder = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  int flags = 0;
  bool refuses = ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 &&
                 (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
  close(folder);
  return refuses;
}

// In a sticky folder only the owner of a file or of the folder, or root, may replace it.
static bool StickyRefuses(int folder_fd, const struct stat& old_page) {
  struct stat folder;
  if (fstat(folder_fd, &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return false;
  uid_t user = geteuid();
  return user != 0 && old_page.st_uid != user && folder.st_uid != user;
}

int ReplaceRefusal(int folder_fd, const struct stat* old_page) {
  if (RefusesRenames(folder_fd)) return EPERM;
  if (old_page != nullptr && StickyRefuses(folder_fd, *old_page)) return EPERM;
  return 0;
}

}  // namespace sys
