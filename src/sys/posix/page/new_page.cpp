// The new page's file: unnamed (O_TMPFILE) where the file system makes such files, so that
// not even a killed run leaves it behind; else under a hidden name of its own. Every name
// the run made is removed only while it still names the file the run made there, so that
// an interruption, which may come at any moment and on any thread, removes nothing else.
#include "sys/posix/page/new_page.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "sys/posix/fs/folder_part.h"
#include "sys/posix/interruptions.h"
#include "sys/system.h"
#include "text/str255.h"
#include "text/zero_ended.h"

namespace sys {

namespace {

// As many links as the system follows in one path.
constexpr int kLongestLinkChain = 40;
constexpr int kHiddenNameTries = 100;

struct FileId {
  uint64_t device, inode;
};

// Written while interruptions are held, before any worker starts; only read afterwards.
struct NewPage {
  Text name;  // as given
  int folder_fd = -1;
  bool folder_known = false;  // `folder` is who `folder_fd` is
  FileId folder;
  char page_name[NAME_MAX + 1];  // in the folder: where the link chain ends
  char hidden_name[NAME_MAX + 1];
  int fd = -1;
  bool made = false;  // `fd` is the new file, `id` names it
  FileId id;
  bool unnamed = false;     // O_TMPFILE: the hidden name is given only when it is put in place
  bool holds_name = false;  // an empty file of the run stands as `page_name`
  FileId holder;
  bool begun = false;
};

NewPage Page;

[[noreturn]] void FailCreate(int code) {
  Fail(Failure::kCreateIndex, Page.name, static_cast<uint32_t>(code));
}

bool IdOf(int fd, FileId& id) {
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  id = FileId{status.st_dev, status.st_ino};
  return true;
}

// Whether `name` of the page's folder is the file `id` (the name itself, never a link).
bool Names(const char* name, const FileId& id) {
  struct stat status;
  return fstatat(Page.folder_fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         status.st_dev == id.device && status.st_ino == id.inode;
}

// Where the link chain at `path` ends: each link's target, taken from the link's folder
// where it is relative, until a name is no link or names nothing (a page to create).
int FollowLinks(char (&path)[PATH_MAX]) {
  for (int hops = 0;; ++hops) {
    char target[PATH_MAX];
    ssize_t size = readlink(path, target, sizeof target);
    if (size < 0) return errno == EINVAL || errno == ENOENT ? 0 : errno;
    if (hops == kLongestLinkChain) return ELOOP;
    if (static_cast<size_t>(size) == sizeof target) return ENAMETOOLONG;
    Text folder = target[0] == '/' ? Text{"", 0} : FolderPartOf(TextOf(path));
    char next[PATH_MAX];
    if (!CopyZeroEnded(folder, Text{target, static_cast<size_t>(size)}, next)) {
      return ENAMETOOLONG;
    }
    CopyZeroEnded(TextOf(next), path);
  }
}

// The folder of `path`, kept open as a place, and the name in it; a path that ends in '/'
// names a folder, which "." then stands for.
int OpenPageFolder(const char* path) {
  Text folder = FolderPartOf(TextOf(path));
  Text name = Text{path + folder.size, TextOf(path).size - folder.size};
  if (name.size == 0) name = TextOf(".");
  if (!CopyZeroEnded(name, Page.page_name)) return ENAMETOOLONG;
  char folder_path[PATH_MAX];
  CopyZeroEnded(folder.size == 0 ? TextOf(".") : folder, folder_path);
  Page.folder_fd = open(folder_path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (Page.folder_fd < 0) return errno;
  Page.folder_known = IdOf(Page.folder_fd, Page.folder);
  return 0;
}

// A page is a regular file: a FIFO would hold the run, a device act on what it is given.
int RefusalOf(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return 0;
  return S_ISDIR(status.st_mode) ? EISDIR : ENXIO;
}

// The page that stands, opened once without blocking, so that whoever may not write it
// learns so now; its mode, for the new one.
int CheckOldPage(const struct stat& seen, mode_t& mode) {
  int refusal = RefusalOf(seen);
  if (refusal != 0) return refusal;
  int fd = openat(Page.folder_fd, Page.page_name,
                  O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat status;
  int code = fstat(fd, &status) != 0 ? errno : RefusalOf(status);
  close(fd);
  mode = status.st_mode & 07777;
  return code;
}

// An empty file at the page's name until the page takes it.
int HoldPageName() {
  int fd = openat(Page.folder_fd, Page.page_name,
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  Page.holds_name = IdOf(fd, Page.holder);
  int code = Page.holds_name ? 0 : errno;
  close(fd);
  return code;
}

void ChooseHiddenName(int attempt) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  snprintf(Page.hidden_name, sizeof Page.hidden_name, ".tolvane-%d-%lld%09ld-%d.tmp",
           static_cast<int>(getpid()), static_cast<long long>(now.tv_sec), now.tv_nsec, attempt);
}

// The new file, unnamed where the file system can; else under a hidden name of its own.
int MakeNewFile() {
  ChooseHiddenName(0);
  Page.fd = openat(Page.folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  Page.unnamed = Page.fd >= 0;
  if (Page.fd < 0 && errno != EOPNOTSUPP && errno != EISDIR) return errno;
  for (int attempt = 1; Page.fd < 0; ++attempt) {
    Page.fd = openat(Page.folder_fd, Page.hidden_name,
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (Page.fd >= 0) break;
    if (errno != EEXIST || attempt == kHiddenNameTries) return errno;
    ChooseHiddenName(attempt);
  }
  Page.made = IdOf(Page.fd, Page.id);
  return Page.made ? 0 : errno;
}

int Begin(Text name) {
  Page.name = name;
  char path[PATH_MAX];
  if (!CopyZeroEnded(name, path)) return ENAMETOOLONG;
  int code = FollowLinks(path);
  if (code == 0) code = OpenPageFolder(path);
  if (code != 0) return code;
  struct stat seen;
  mode_t old_mode = 0;
  bool old_page = fstatat(Page.folder_fd, Page.page_name, &seen, AT_SYMLINK_NOFOLLOW) == 0;
  if (old_page) {
    code = CheckOldPage(seen, old_mode);
  } else {
    code = errno == ENOENT ? HoldPageName() : errno;
  }
  if (code == 0) code = MakeNewFile();
  if (code == 0 && old_page && fchmod(Page.fd, old_mode) != 0) code = errno;
  return code;
}

// The unnamed file gets its hidden name through /proc's link to it, or where there is no
// /proc straight from its descriptor (which needs the power to do so).
void NameUnnamedFile() {
  char link[32];
  snprintf(link, sizeof link, "/proc/self/fd/%d", Page.fd);
  if (linkat(AT_FDCWD, link, Page.folder_fd, Page.hidden_name, AT_SYMLINK_FOLLOW) == 0) return;
  if (errno == ENOENT &&
      linkat(Page.fd, "", Page.folder_fd, Page.hidden_name, AT_EMPTY_PATH) == 0) {
    return;
  }
  FailCreate(errno);
}

}  // namespace

int BeginNewPage(Text name) {
  HoldInterruptions();
  int code = Begin(name);
  if (code != 0) FailCreate(code);
  Page.begun = true;
  AllowInterruptions();
  return Page.fd;
}

void PutNewPageInPlace() {
  if (Page.unnamed) NameUnnamedFile();
  int closed = close(Page.fd);
  Page.fd = -1;
  if (closed != 0) Fail(Failure::kCloseIndex, Page.name, static_cast<uint32_t>(errno));
  if (renameat(Page.folder_fd, Page.hidden_name, Page.folder_fd, Page.page_name) != 0) {
    FailCreate(errno);
  }
}

const char* NewPageNameIn(uint64_t device, uint64_t inode) {
  bool named_here = Page.made && !Page.unnamed && Page.folder_known &&
                    device == Page.folder.device && inode == Page.folder.inode;
  return named_here ? Page.hidden_name : nullptr;
}

void DiscardNewPage() {
  if (Page.folder_fd < 0) return;
  if (Page.made && Names(Page.hidden_name, Page.id)) unlinkat(Page.folder_fd, Page.hidden_name, 0);
  if (Page.holds_name && Names(Page.page_name, Page.holder)) {
    unlinkat(Page.folder_fd, Page.page_name, 0);
  }
}

bool NewPagePending() {
  return Page.begun && !Names(Page.page_name, Page.id);
}

Text NewPageName() {
  return Page.name;
}

}  // namespace sys
