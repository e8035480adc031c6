// A folder is listed block by block; each entry's kind comes from the listing where the file
// system says it, its size from fstatat. Each tagged file is opened here instead, once, checked
// to be the regular file listed, and its tags asked through the ring and not waited for:
// a worker lists its next folders meanwhile. Without a ring the probe reads them itself, one
// by one.
#include "sys/posix/gather/gather.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "scan/walk.h"
#include "sys/posix/fs/open_file.h"
#include "sys/posix/gather/memory_bounds.h"
#include "sys/posix/page/new_page.h"
#include "tags/id3v1.h"
#include "tags/tagged_files.h"

namespace sys {

namespace {

// The times this thread slept of its own accord: waited for the file system, a lock or
// memory. Read just before and after a call, it tells whether that call slept.
long Sleeps() {
  rusage usage;
  return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

// A worker's folder is watched from its open to the end of its listing's first block: the
// open, its status and the first getdents64 follow each other with nothing else between,
// and a cold folder or a share waits there. Later blocks go unwatched, which spares two
// calls a block: the growth counts waits a folder, not a block.
void StartWatch(Gatherer& g) {
  g.watching = g.counts_waits;
  if (g.watching) g.sleeps_before = Sleeps();
}

void EndWatch(Gatherer& g) {
  if (!g.watching) return;
  g.watching = false;
  int error = errno;  // the call's, for its caller
  if (Sleeps() != g.sleeps_before) ++g.calls_waited;
  errno = error;
}

ssize_t ListBlock(Gatherer& g, int fd) {
  ssize_t got = getdents64(fd, g.listing, sizeof g.listing);
  EndWatch(g);
  return got;
}

// Takes what has come; false when the ring failed.
bool Send(Gatherer& g, unsigned results) {
  for (unsigned tries = 0;; ++tries) {
    RingState state = SubmitAndWait(g.ring, results);
    uint64_t tag;
    int result;
    unsigned taken = 0;
    while (NextResult(g.ring, tag, result)) {
      TakeFileResult(g.reads, g.ring, tag, result);
      ++taken;
    }
    if (state == RingState::kSent) return true;
    if (state == RingState::kFailed) break;
    // Busy: results taken make room; with none to take, the kernel is short of memory, and
    // a ring that stays so is given up rather than asked forever.
    if (taken > 0) {
      tries = 0;
      results = 0;
    } else if (tries == 100) {
      break;
    } else {
      usleep(1000);
    }
  }
  g.has_ring = false;
  LoseFileReads(g.reads);
  return false;
}

// The reads of one file, open as `fd` and checked, which is closed once they are in.
void AskReadsOf(Gatherer& g, FolderRecord& record, uint32_t index, int fd, TagFormat format) {
  while (g.has_ring && !HasFreeSlot(g.reads)) TakeReadAheads(g, true);
  if (!g.has_ring) {
    close(fd);
    return;
  }
  AskFileReads(g.reads, g.ring, record, index, fd, format);
}

// What the link `name` leads to, as the walk shows it: a regular file by its kind and size,
// a link that leads nowhere as it stands (size 0), one that cannot be asked with the error
// named later; false for a link to a folder, which is neither walked nor listed.
bool DescribeLink(int fd, const char* name, EntryRecord& entry) {
  struct stat status;
  int code = StatThroughLink(fd, name, status);
  if (code != 0) {
    if (!LeadsNowhere(code)) entry.stat_error = StatErrorOf(code);
    return true;
  }
  if (S_ISDIR(status.st_mode)) return false;
  if (S_ISREG(status.st_mode)) {
    entry.kind = EntryKind::kFile;
    entry.through_link = true;
    entry.size = static_cast<FileSize>(status.st_size);
  }
  return true;
}

// The kind and size of a file entry as the walk shows it: a link counts as what it leads to
// (DescribeLink); false for a link to a folder.
bool DescribeByStatus(int fd, const char* name, unsigned char type, EntryRecord& entry) {
  struct stat status;
  if (type == DT_DIR) {
    entry.kind = EntryKind::kFolder;
    return true;
  }
  if (type == DT_UNKNOWN || type == DT_REG) {
    if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      entry.stat_error = StatErrorOf(errno);
      return true;
    }
    if (S_ISDIR(status.st_mode)) entry.kind = EntryKind::kFolder;
    if (S_ISREG(status.st_mode)) {
      entry.kind = EntryKind::kFile;
      entry.size = static_cast<FileSize>(status.st_size);
    }
    if (!S_ISLNK(status.st_mode)) return true;
  } else if (type != DT_LNK) {
    return true;  // FIFOs, sockets and devices: listed with size 0 and never touched
  }
  return DescribeLink(fd, name, entry);
}

// Whether a file entry of `format` may hold tags: no format's fit in fewer bytes than an
// ID3v2 tag's header.
bool MayHoldTags(const EntryRecord& entry, TagFormat format) {
  return entry.kind == EntryKind::kFile && entry.size >= kId3v2HeaderSize &&
         format != TagFormat::kNone;
}

// Whether the listing gives the files' own inodes on the file system of the folder open as
// `fd`: not on FUSE, whose servers may make up the listing's (sshfs) or the files', nor on
// overlayfs. Asked once for each device in a row.
bool InodesOwn(Gatherer& g, int fd, const FolderRecord& record) {
  constexpr long kFuse = 0x65735546, kOverlay = 0x794c7630;
  if (g.inodes_known && g.inodes_device == record.device) return g.inodes_own;
  struct statfs system;
  bool told = fstatfs(fd, &system) == 0;
  g.inodes_own = told && system.f_type != kFuse && system.f_type != kOverlay;
  g.inodes_device = record.device;
  g.inodes_known = told;
  return g.inodes_own;
}

// A tagged file to be read through the ring, opened at once and found to be the regular file
// listed, whose status tells its kind and size as fstatat would. -1 where it is not, and
// DescribeByStatus tells what it is; a FIFO swapped in has seen a reader come and go.
int DescribeByOpening(Gatherer& g, int fd, const FolderRecord& record, const dirent64& listed,
                      EntryRecord& entry) {
  if (listed.d_type != DT_REG && listed.d_type != DT_UNKNOWN) return -1;
  struct stat status;
  ListedFile file_listed{record.device, listed.d_ino, !InodesOwn(g, fd, record)};
  int file = OpenRegularFile(fd, listed.d_name, false, file_listed, status);
  if (file < 0) return -1;
  entry.kind = EntryKind::kFile;
  entry.size = static_cast<FileSize>(status.st_size);
  return file;
}

// The file a link to a regular file leads to, opened as its reads want it; -1 where it is no
// regular file by now.
int OpenThroughLink(int fd, const char* name) {
  struct stat status;
  return OpenRegularFile(fd, name, true, ListedFile{}, status);
}

void AddListed(Gatherer& g, int fd, FolderRecord& record, const dirent64& listed) {
  const char* name = listed.d_name;
  Text text = TextOf(name);
  if (IsDotName(text)) return;
  if (g.new_page_name != nullptr && SameText(text, TextOf(g.new_page_name))) return;
  if (!AddEntry(record, name, text.size, EntryKind::kOther)) {
    if (record.status == 0) record.status = ENOMEM;
    return;
  }
  uint32_t index = static_cast<uint32_t>(record.count - 1);
  EntryRecord& entry = record.entries[index];
  // Past its bound (memory_bounds.h), a folder's tagged files are left to the probe: a folder
  // of many of them then costs no more memory a file than any other folder.
  bool room_ahead = record.read_ahead_count + record.read_aheads_out < kReadAheadsAFolder;
  TagFormat format = TagFormatOfName(text);
  bool read_ahead = g.has_ring && room_ahead && format != TagFormat::kNone;
  int file = read_ahead ? DescribeByOpening(g, fd, record, listed, entry) : -1;
  if (file < 0 && !DescribeByStatus(fd, name, listed.d_type, entry)) {
    --record.count;  // its name stays behind, unused
    return;
  }
  if (!MayHoldTags(entry, format)) {
    if (file >= 0) close(file);
    return;
  }
  entry.read_ahead = ReadAheadState::kAsk;
  // Too short for its trailer, not for its other tags: the probe reads it.
  if ((HasId3v1Trailer(format) && entry.size < kTrailerSize) || !read_ahead) {
    if (file >= 0) close(file);
    return;
  }
  if (file < 0 && entry.through_link) file = OpenThroughLink(fd, name);
  // Else no longer a file, or no descriptor free: the probe tries again.
  if (file >= 0) AskReadsOf(g, record, index, file, format);
}

}  // namespace

bool DescribeLinkAgain(int fd, const char* name, EntryRecord& entry) {
  entry.stat_error = 0;
  if (!DescribeLink(fd, name, entry)) return false;
  if (MayHoldTags(entry, TagFormatOfName(TextOf(name)))) entry.read_ahead = ReadAheadState::kAsk;
  return true;
}

void StartGatherer(Gatherer& g, bool with_ring, bool counts_waits) {
  g.has_ring = false;
  g.inodes_known = false;
  g.counts_waits = counts_waits;
  g.watching = false;
  g.calls_waited = 0;
  g.ring.reads_waited = 0;
  if (!with_ring || !StartFileReads(g.reads)) return;
  g.has_ring = OpenRing(g.ring, kFilesAtOnce * kReadsAFile, kKernelWorkersARing);
  if (!g.has_ring) StopFileReads(g.reads);
}

void StopGatherer(Gatherer& g) {
  // A ring given up is left open, and its room mapped: reads of it may still be out.
  if (g.has_ring) {
    CloseRing(g.ring);
    StopFileReads(g.reads);
  }
  g.has_ring = false;
}

void TakeReadAheads(Gatherer& g, bool wait) {
  if (!g.has_ring || !HasReadsOut(g.reads)) return;
  Send(g, wait ? 1 : 0);
}

// Who the folder is, for the walk to check that it takes the record of the folder it opened.
static bool Identify(int fd, FolderRecord& record) {
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  record.device = status.st_dev;
  record.inode = status.st_ino;
  return true;
}

void ListFolder(Gatherer& g, int fd, FolderRecord& record) {
  if (!Identify(fd, record)) {
    record.status = errno;
    EndWatch(g);
    return;
  }
  // The page's new file, until it is put in place.
  g.new_page_name = NewPageNameIn(record.device, record.inode);
  while (record.status == 0) {
    ssize_t got = ListBlock(g, fd);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) record.status = errno;
      break;
    }
    for (ssize_t at = 0; at < got && record.status == 0;) {
      const dirent64& listed = *reinterpret_cast<const dirent64*>(g.listing + at);
      at += listed.d_reclen;
      AddListed(g, fd, record, listed);
    }
  }
  TakeReadAheads(g, false);  // sends what was asked
}

uint64_t StorageWaits(const Gatherer& g) {
  return g.calls_waited + g.ring.reads_waited;
}

int OpenFolderToGather(Gatherer& g, int dir_fd, const char* path) {
  StartWatch(g);
  int fd = OpenFolderBelow(dir_fd, path);
  if (fd < 0) EndWatch(g);
  return fd;
}

void GatherFolder(Gatherer& g, int fd, FolderRecord& record) {
  ListFolder(g, fd, record);
  while (record.read_aheads_out > 0) TakeReadAheads(g, true);
}

}  // namespace sys
