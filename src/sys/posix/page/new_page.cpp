// The new page's file: unnamed (O_TMPFILE) where the file system makes such files, so that
// not even a killed run leaves it behind; else under a hidden name of its own, locked, which
// a later run removes once nobody holds it (leftovers.h). Every name the run made is removed
// only while it still names the file the run made there, so that an interruption, which may
// come at any moment, removes nothing else. Where the folder takes no new file, or will not
// let one replace the page, but the page itself may be written, it is written in place.
#include "sys/posix/page/new_page.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/posix/interruptions.h"
#include "sys/posix/page/folder_rules.h"
#include "sys/posix/page/leftovers.h"
#include "sys/posix/page/page_place.h"
#include "sys/posix/page/page_rights.h"
#include "sys/posix/page/page_warning.h"
#include "sys/posix/page/walked_folder.h"
#include "sys/system.h"

namespace sys {

namespace {

constexpr int kHiddenNameTries = 100;
// How often the page's name may come and go under a run that starts, as other runs make
// and replace it, before the run gives up.
constexpr int kNameRaces = 100;

struct FileId {
  uint64_t device, inode;
};

// Written while interruptions are held, before any worker starts; only read afterwards.
struct NewPage {
  Text name;  // as given
  PagePlace place{-1, {}};
  bool folder_known = false;  // `folder` is who `place.folder_fd` is
  FileId folder;
  char hidden_name[NAME_MAX + 1];
  int fd = -1;
  bool made = false;  // `fd` is the new file, `id` names it
  FileId id;
  bool unnamed = false;     // O_TMPFILE: the hidden name is given only when it is put in place
  bool holds_name = false;  // an empty file of the run stands as the page's name
  FileId holder;
  bool in_place = false;  // `fd` is the page itself, written over
  bool begun = false;
  // Set once the page is whole in its place, while interruptions are held.
  volatile sig_atomic_t stands = 0;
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
  return fstatat(Page.place.folder_fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         status.st_dev == id.device && status.st_ino == id.inode;
}

// A page is a regular file: a FIFO would hold the run, a device act on what it is given.
int RefusalOf(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return 0;
  return S_ISDIR(status.st_mode) ? EISDIR : ENXIO;
}

// The page that stands, opened without blocking, so that whoever may not write it learns
// so now; it is still the file seen. Gives the descriptor, or -1 with the code.
int OpenOldPage(const struct stat& seen, int& code) {
  code = RefusalOf(seen);
  if (code != 0) return -1;
  int fd = openat(Page.place.folder_fd, Page.place.name,
                  O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    code = errno;
    return -1;
  }
  struct stat status;
  code = fstat(fd, &status) != 0 ? errno : RefusalOf(status);
  if (code == 0 && (status.st_dev != seen.st_dev || status.st_ino != seen.st_ino)) code = ENOENT;
  if (code == 0) return fd;
  close(fd);
  return -1;
}

// An empty file at the page's name until the page takes it.
int HoldPageName() {
  int fd = openat(Page.place.folder_fd, Page.place.name,
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  Page.holds_name = IdOf(fd, Page.holder);
  int code = Page.holds_name ? 0 : errno;
  close(fd);
  return code;
}

// The page written at its own name, open as `fd`, and the user told that an interruption
// would leave it incomplete.
int WriteAtItsName(int fd, int why) {
  Page.fd = fd;
  Page.in_place = true;
  WarnOfPage(Page.name,
             "wird an ihrer Stelle geschrieben, ein Abbruch l\u00e4sst sie unvollst\u00e4ndig",
             why);
  return 0;
}

// The page itself, written over from its start; no new file was made.
int WriteInPlace(int old_fd, int why) {
  if (ftruncate(old_fd, 0) != 0) return errno;
  return WriteAtItsName(old_fd, why);
}

// A page made where none stood, in a folder that will not let a name be replaced.
int MakePageInPlace(int why) {
  int fd = openat(Page.place.folder_fd, Page.place.name,
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  return WriteAtItsName(fd, why);
}

// The new file under a hidden name of its own, locked, and still named so once locked (a
// later run's clean-up may have taken it just before, or hold it this moment).
int MakeHiddenFile(mode_t mode) {
  for (int attempt = 0; attempt < kHiddenNameTries; ++attempt) {
    ChooseHiddenName(attempt, Page.hidden_name);
    int fd = openat(Page.place.folder_fd, Page.hidden_name,
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    FileId id;
    if (!IdOf(fd, id)) return errno;
    if (LockNewFile(fd) && Names(Page.hidden_name, id)) {
      Page.fd = fd;
      Page.id = id;
      Page.made = true;
      return 0;
    }
    close(fd);
  }
  return EEXIST;
}

// The new file, unnamed where the file system can; else under a hidden name of its own.
int MakeNewFile(mode_t mode) {
  Page.fd = openat(Page.place.folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (Page.fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR) return errno;
    // Only where no file can be unnamed can a killed run have left one with a name.
    RemoveLeftovers(Page.place.folder_fd);
    return MakeHiddenFile(mode);
  }
  LockNewFile(Page.fd);  // before it has a name another run could see
  Page.unnamed = true;
  Page.made = IdOf(Page.fd, Page.id);
  return Page.made ? 0 : errno;
}

// Errors of a new file that say the folder takes none, where the page itself may take the
// run's writes.
bool FolderRefuses(int code) {
  return code == EACCES || code == EPERM;
}

// The page where one stands, seen as `old_page`: a new file to replace it, with its rights,
// or the page itself where the folder refuses that. The page is open only while it is
// looked at, so that the new file needs no descriptor more than it would beside no page.
int BeginOverOldPage(const struct stat& old_page) {
  int refusal = ReplaceRefusal(Page.place.folder_fd, &old_page);
  int code;
  int old_fd = OpenOldPage(old_page, code);
  if (old_fd < 0) return code == ENOENT ? EAGAIN : code;
  if (refusal != 0) return WriteInPlace(old_fd, refusal);
  static PageRights rights;
  ReadPageRights(old_fd, old_page, rights);
  close(old_fd);
  int made = MakeNewFile(S_IRUSR | S_IWUSR);
  if (made == 0) return GivePageRights(Page.fd, rights, Page.name);
  if (!FolderRefuses(made)) return made;
  old_fd = OpenOldPage(old_page, code);
  if (old_fd < 0) return code == ENOENT ? EAGAIN : code;
  return WriteInPlace(old_fd, made);
}

// The page where none stands: its name held meanwhile where the walk may list it.
int BeginNewName() {
  int refusal = ReplaceRefusal(Page.place.folder_fd, nullptr);
  if (refusal != 0) return MakePageInPlace(refusal);
  int code = MayBeWalked(Page.place.folder_fd) ? HoldPageName() : 0;
  return code != 0 ? code : MakeNewFile(0666);
}

// EAGAIN where the page's name came or went meanwhile, and all is to be asked again.
int BeginAtName() {
  struct stat seen;
  if (fstatat(Page.place.folder_fd, Page.place.name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return errno;
    int code = BeginNewName();
    return code == EEXIST && !Page.holds_name && Page.fd < 0 ? EAGAIN : code;
  }
  return BeginOverOldPage(seen);
}

int Begin(Text name) {
  Page.name = name;
  int code = FindPagePlace(name, Page.place);
  if (code != 0) return code;
  Page.folder_known = IdOf(Page.place.folder_fd, Page.folder);
  // Another run may make the page, or replace it, between our look and our create.
  for (int race = 0; race < kNameRaces; ++race) {
    code = BeginAtName();
    if (code != EAGAIN) return code;
  }
  return EEXIST;
}

// The unnamed file gets a hidden name through /proc's link to it, or where there is no
// /proc straight from its descriptor (which needs the power to do so).
int LinkUnnamedFile() {
  char link[32];
  snprintf(link, sizeof link, "/proc/self/fd/%d", Page.fd);
  if (linkat(AT_FDCWD, link, Page.place.folder_fd, Page.hidden_name, AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  if (errno == ENOENT &&
      linkat(Page.fd, "", Page.place.folder_fd, Page.hidden_name, AT_EMPTY_PATH) == 0) {
    return 0;
  }
  return errno;
}

void NameUnnamedFile() {
  for (int attempt = 0; attempt < kHiddenNameTries; ++attempt) {
    ChooseHiddenName(attempt, Page.hidden_name);
    int code = LinkUnnamedFile();
    if (code == 0) return;
    if (code != EEXIST) FailCreate(code);
  }
  FailCreate(EEXIST);
}

// The page's bytes on the disk before its name leads to them, so that a power loss leaves
// the old page or the new one, never a name for an empty file. A file system that cannot
// sync says EINVAL; it orders nothing more with a sync than without.
void SyncPage() {
  if (fsync(Page.fd) == 0 || errno == EINVAL) return;
  Fail(Failure::kWriteIndex, Page.name, static_cast<uint32_t>(errno));
}

void ClosePage() {
  int closed = close(Page.fd);
  Page.fd = -1;
  if (closed != 0) Fail(Failure::kCloseIndex, Page.name, static_cast<uint32_t>(errno));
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
  SyncPage();
  if (Page.unnamed) NameUnnamedFile();
  if (!Page.in_place) ClosePage();
  // Held until the run knows the page stands: an interruption that comes meanwhile finds
  // the run's work done.
  HoldInterruptions();
  int folder = Page.place.folder_fd;
  if (Page.in_place) {
    ClosePage();
  } else if (renameat(folder, Page.hidden_name, folder, Page.place.name) != 0) {
    FailCreate(errno);
  }
  Page.stands = 1;
  AllowInterruptions();
}

const char* NewPageNameIn(uint64_t device, uint64_t inode) {
  bool named_here = Page.made && !Page.unnamed && Page.folder_known &&
                    device == Page.folder.device && inode == Page.folder.inode;
  return named_here ? Page.hidden_name : nullptr;
}

void DiscardNewPage() {
  if (Page.place.folder_fd < 0 || Page.stands) return;
  if (Page.made && Names(Page.hidden_name, Page.id)) {
    unlinkat(Page.place.folder_fd, Page.hidden_name, 0);
  }
  if (Page.holds_name && Names(Page.place.name, Page.holder)) {
    unlinkat(Page.place.folder_fd, Page.place.name, 0);
  }
}

PageStage NewPageStage() {
  if (!Page.begun) return PageStage::kNone;
  if (Page.stands) return PageStage::kStands;
  return Page.in_place ? PageStage::kWrittenOver : PageStage::kPending;
}

Text NewPageName() {
  return Page.name;
}

}  // namespace sys
