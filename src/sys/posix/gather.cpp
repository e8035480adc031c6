// A folder is listed block by block; each entry's kind comes from the listing where the file
// system says it, its size from fstatat. Each MP3 file is opened here, checked to be a
// regular file, and its trailer asked through the ring and not waited for: a worker lists
// its next folders meanwhile. Without a ring the probe reads them itself, one by one.
#include "sys/posix/gather.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scan/walk.h"
#include "sys/posix/new_page.h"
#include "sys/posix/open_file.h"

namespace sys {

namespace {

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

// The reads of one file, opened and checked; `place`, where it is not -1, is the file's,
// found to be a regular file.
void AskReadsOf(Gatherer& g, int dir_fd, FolderRecord& record, uint32_t index, int place) {
  while (g.has_ring && !HasFreeSlot(g.reads)) TakeTrailers(g, true);
  EntryRecord& entry = record.entries[index];
  if (!g.has_ring) {
    if (place >= 0) close(place);
    return;
  }
  int fd = place >= 0 ? OpenPlacedFile(place)
                      : OpenRegularFile(dir_fd, NameOf(record, entry), entry.through_link);
  if (fd < 0) return;  // no longer a file, or no descriptor free: the probe tries again
  AskFileReads(g.reads, g.ring, record, index, fd);
}

// The kind and size of a file entry as the walk shows it: a link counts as what it leads to,
// a dangling one or a loop as a file of size 0; false for a link to a folder, which is
// neither walked nor listed.
bool Describe(int fd, const char* name, unsigned char type, EntryRecord& entry) {
  struct stat status;
  if (type == DT_DIR) {
    entry.kind = EntryKind::kFolder;
    return true;
  }
  if (type == DT_UNKNOWN || type == DT_REG) {
    if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      entry.stat_error = static_cast<uint8_t>(errno < 256 ? errno : EIO);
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
  if (!StatThroughLink(fd, name, status)) return true;
  if (S_ISDIR(status.st_mode)) return false;
  if (S_ISREG(status.st_mode)) {
    entry.kind = EntryKind::kFile;
    entry.through_link = true;
    entry.size = static_cast<FileSize>(status.st_size);
  }
  return true;
}

// An MP3 file to be read through the ring: its place opened at once, whose status tells its
// kind and size as fstatat would, and from which it is opened for reading. -1 where it is no
// regular file by then, and Describe tells what it is.
int DescribeByPlace(int fd, const char* name, unsigned char type, EntryRecord& entry) {
  if (type != DT_REG && type != DT_UNKNOWN) return -1;
  int place = OpenPlace(fd, name, false);
  struct stat status;
  if (place >= 0 && fstat(place, &status) == 0 && S_ISREG(status.st_mode)) {
    entry.kind = EntryKind::kFile;
    entry.size = static_cast<FileSize>(status.st_size);
    return place;
  }
  if (place >= 0) close(place);
  return -1;
}

void AddListed(Gatherer& g, int fd, FolderRecord& record, const dirent64& listed) {
  const char* name = listed.d_name;
  Text text = TextOf(name);
  if (IsDotName(text)) return;
  if (IsNewPageEntry(record.device, listed.d_ino)) return;  // the page's, until it is in place
  if (!AddEntry(record, name, text.size, EntryKind::kOther)) {
    if (record.status == 0) record.status = ENOMEM;
    return;
  }
  uint32_t index = static_cast<uint32_t>(record.count - 1);
  EntryRecord& entry = record.entries[index];
  bool is_mp3 = IsMp3Name(text);
  int place = g.has_ring && is_mp3 ? DescribeByPlace(fd, name, listed.d_type, entry) : -1;
  if (place < 0 && !Describe(fd, name, listed.d_type, entry)) {
    --record.count;  // its name stays behind, unused
    return;
  }
  if (entry.kind != EntryKind::kFile || entry.size < kId3v2HeaderSize || !is_mp3) {
    if (place >= 0) close(place);
    return;
  }
  entry.trailer = TrailerState::kAsk;
  // Too short for a trailer, not for an ID3v2 tag: the probe reads it.
  if (entry.size < kTrailerSize) {
    if (place >= 0) close(place);
    return;
  }
  // Past a bound, a folder's trailers are left to the probe: a folder of many MP3 files then
  // costs no more memory a file than any other folder.
  bool room_ahead = record.trailer_count + record.trailers_out < kTrailersAheadAFolder;
  if (g.has_ring && room_ahead) {
    AskReadsOf(g, fd, record, index, place);
  } else if (place >= 0) {
    close(place);
  }
}

}  // namespace

void StartGatherer(Gatherer& g, bool with_ring) {
  g.has_ring = false;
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

void TakeTrailers(Gatherer& g, bool wait) {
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
    return;
  }
  while (record.status == 0) {
    ssize_t got = getdents64(fd, g.listing, sizeof g.listing);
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
  TakeTrailers(g, false);  // sends what was asked
}

void GatherFolder(Gatherer& g, int fd, FolderRecord& record) {
  ListFolder(g, fd, record);
  while (record.trailers_out > 0) TakeTrailers(g, true);
}

}  // namespace sys
