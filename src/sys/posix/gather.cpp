// A folder is listed block by block; each entry's kind comes from the listing where the file
// system says it, its size from fstatat. Trailers of MP3 files are asked in batches of chains
// (open, read, close on a direct descriptor) and waited for before the record is handed over.
// Without a ring the probe reads them itself, one by one.
#include "sys/posix/gather.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

// A result's tag: the batch place of the read; the open and the close only count.
constexpr uint64_t kCounted = ~uint64_t{0};

bool IsDotName(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Takes the results of the batch in; gives up the ring when it fails, leaving those
// trailers to the probe.
void FinishBatch(Gatherer& g, FolderRecord& record) {
  if (g.waiting == 0) return;
  unsigned outstanding = g.waiting * kReadAtResults;
  bool failed = false;
  while (outstanding > 0 && !failed) {
    if (!SubmitAndWait(g.ring, 1)) {
      failed = true;
      break;
    }
    uint64_t tag;
    int result;
    while (NextResult(g.ring, tag, result)) {
      --outstanding;
      if (tag == kCounted) continue;
      EntryRecord& entry = record.entries[g.waiting_entry[tag]];
      ReadTrailer* trailer = AddTrailer(record, entry);
      if (trailer == nullptr) continue;  // stays kAsk
      trailer->got = static_cast<uint16_t>(result > 0 ? result : 0);
      CopyBytes(trailer->bytes, g.trailers[tag], trailer->got);
      entry.trailer = TrailerState::kRead;
    }
  }
  if (failed) g.has_ring = false;
  g.waiting = 0;
}

void AskTrailer(Gatherer& g, int fd, FolderRecord& record, uint32_t index) {
  if (g.waiting == kTrailersAtOnce) FinishBatch(g, record);
  if (!g.has_ring) return;
  const EntryRecord& entry = record.entries[index];
  unsigned slot = g.waiting++;
  g.waiting_entry[slot] = index;
  CopyBytes(g.names[slot], NameOf(record, entry), entry.name_size + 1u);
  AskReadAt(g.ring, slot, kCounted, fd, g.names[slot], slot, g.trailers[slot], kTrailerSize,
            entry.size - kTrailerSize);
}

// The kind and size of a file entry as the walk shows it: a link counts as what it leads to,
// a dangling one or a loop as a file of size 0; false for a link to a folder, which is
// neither walked nor listed.
bool Describe(int fd, const char* name, unsigned char type, EntryRecord& entry) {
  struct stat status;
  if (type == DT_UNKNOWN) {
    if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (S_ISDIR(status.st_mode)) {
      entry.kind = EntryKind::kFolder;
      return true;
    }
    type = S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
  }
  if (type == DT_DIR) {
    entry.kind = EntryKind::kFolder;
  } else if (type == DT_REG || type == DT_LNK) {
    if (fstatat(fd, name, &status, 0) != 0) return true;
    if (type == DT_LNK && S_ISDIR(status.st_mode)) return false;
    if (S_ISREG(status.st_mode)) {
      entry.kind = EntryKind::kFile;
      entry.size = static_cast<FileSize>(status.st_size);
    }
  }
  // FIFOs, sockets and devices: listed with size 0 and never touched.
  return true;
}

void AddListed(Gatherer& g, int fd, FolderRecord& record, const dirent64& listed) {
  const char* name = listed.d_name;
  if (IsDotName(name)) return;
  if (!AddEntry(record, name, TextOf(name).size, EntryKind::kOther)) {
    record.status = ENOMEM;
    return;
  }
  uint32_t index = static_cast<uint32_t>(record.count - 1);
  EntryRecord& entry = record.entries[index];
  if (!Describe(fd, name, listed.d_type, entry)) {
    --record.count;  // its name stays behind, unused
    return;
  }
  if (entry.kind != EntryKind::kFile || entry.size < kTrailerSize || !IsMp3Name(TextOf(name))) {
    return;
  }
  entry.trailer = TrailerState::kAsk;
  if (g.has_ring) AskTrailer(g, fd, record, index);
}

}  // namespace

void StartGatherer(Gatherer& g, bool with_ring) {
  g.waiting = 0;
  g.has_ring = with_ring && OpenRing(g.ring, kReadAtResults * kTrailersAtOnce, kTrailersAtOnce);
}

void StopGatherer(Gatherer& g) {
  if (g.has_ring) CloseRing(g.ring);
  g.has_ring = false;
}

bool GatherFolder(Gatherer& g, int fd, FolderRecord& record, KeepGoing keep_going, void* context) {
  struct stat status;
  if (fstat(fd, &status) == 0) {
    record.device = status.st_dev;
    record.inode = status.st_ino;
  }
  bool going = true;
  while (record.status == 0 && going) {
    ssize_t got = getdents64(fd, g.listing, sizeof g.listing);
    if (got <= 0) {
      if (got < 0) record.status = errno;
      break;
    }
    for (ssize_t at = 0; at < got && record.status == 0;) {
      const dirent64& listed = *reinterpret_cast<const dirent64*>(g.listing + at);
      at += listed.d_reclen;
      AddListed(g, fd, record, listed);
    }
    going = keep_going == nullptr || keep_going(context, record);
  }
  FinishBatch(g, record);
  return going;
}

}  // namespace sys
