// Each link is read from the folder that holds it, opened by the kernel (which resolves the
// links of the folders on the way, as it would for an open); only the last component's
// links are followed here, where the page's own folder and name must be known.
#include "sys/posix/page/page_place.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/posix/fs/folder_part.h"
#include "sys/posix/page/folder_rules.h"
#include "text/zero_ended.h"

namespace sys {

namespace {

// As many links as the system follows in one path.
constexpr int kLongestLinkChain = 40;

// Opens the folder of `path` from `base` into `place`; a path that ends in '/' names a
// folder, which "." then stands for.
int OpenFolderOf(int base, const char* path, PagePlace& place) {
  Text folder = FolderPartOf(TextOf(path));
  Text name = Text{path + folder.size, TextOf(path).size - folder.size};
  if (name.size == 0) name = TextOf(".");
  if (!CopyZeroEnded(name, place.name)) return ENAMETOOLONG;
  char folder_path[PATH_MAX];
  CopyZeroEnded(folder.size == 0 ? TextOf(".") : folder, folder_path);
  place.folder_fd = openat(base, folder_path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return place.folder_fd < 0 ? errno : 0;
}

// The target of the link `place.name`, where it may be followed.
int ReadLink(const PagePlace& place, const struct stat& link, char (&target)[PATH_MAX]) {
  struct stat folder;
  if (fstat(place.folder_fd, &folder) != 0) return errno;
  if (!MayFollowLink(folder, link)) return EACCES;
  ssize_t size = readlinkat(place.folder_fd, place.name, target, sizeof target);
  if (size < 0) return errno;
  if (static_cast<size_t>(size) == sizeof target) return ENAMETOOLONG;
  target[size] = 0;
  return 0;
}

}  // namespace

int FindPagePlace(Text path, PagePlace& place) {
  char next[PATH_MAX];
  if (!CopyZeroEnded(path, next)) return ENAMETOOLONG;
  int base = AT_FDCWD;
  for (int hops = 0;; ++hops) {
    int code = OpenFolderOf(base, next, place);
    if (base != AT_FDCWD) close(base);
    if (code != 0) return code;
    struct stat status;
    if (fstatat(place.folder_fd, place.name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? 0 : errno;  // no page yet: it is made here
    }
    if (!S_ISLNK(status.st_mode)) return 0;
    code = hops == kLongestLinkChain ? ELOOP : ReadLink(place, status, next);
    if (code != 0) {
      close(place.folder_fd);
      place.folder_fd = -1;
      return code;
    }
    // A relative target is read from the link's folder.
    base = next[0] == '/' ? AT_FDCWD : place.folder_fd;
    if (base == AT_FDCWD) close(place.folder_fd);
    place.folder_fd = -1;
  }
}

}  // namespace sys
