// A folder is listed block by block; each entry's kind comes from the listing where the file
// system says it, its size from fstatat. The trailer of each MP3 file is asked as a chain
// (open, read, close on a direct descriptor) and not waited for: a worker lists its next
// folders meanwhile. Without a ring the probe reads them itself, one by one.
#include "sys/posix/gather.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scan/walk.h"

namespace sys {

namespace {

// A failed ring: what is out may never come back, and those trailers are left to the probe.
void GiveUpRing(Gatherer& g) {
  g.has_ring = false;
  for (unsigned slot = 0; slot < kTrailersAtOnce; ++slot) {
    if (g.reading_for[slot] != nullptr) --g.reading_for[slot]->trailers_out;
    g.reading_for[slot] = nullptr;
  }
}

void TakeResult(Gatherer& g, uint64_t tag, int result) {
  unsigned slot = static_cast<unsigned>(tag / kReadAtSteps);
  FolderRecord& record = *g.reading_for[slot];
  if (tag % kReadAtSteps == kClosed) {  // the chain's last: the slot is free again
    --record.trailers_out;
    g.reading_for[slot] = nullptr;
    g.free_slots[g.free_count++] = slot;
  } else if (tag % kReadAtSteps == kRead) {
    EntryRecord& entry = record.entries[g.reading_entry[slot]];
    ReadTrailer* trailer = AddTrailer(record, entry);
    if (trailer == nullptr) return;  // the probe reads it
    trailer->got = static_cast<uint16_t>(result > 0 ? result : 0);
    CopyBytes(trailer->bytes, g.trailers[slot], trailer->got);
    entry.trailer = TrailerState::kRead;
  } else if (tag % kReadAtSteps == kReadHead) {
    EntryRecord& entry = record.entries[g.reading_entry[slot]];
    entry.no_id3v2 = result >= 0 && ShowsNoId3v2(g.head_reader, entry.size,
                                                 reinterpret_cast<const uint8_t*>(g.heads[slot]),
                                                 static_cast<size_t>(result));
  }
}

void AskTrailer(Gatherer& g, int fd, FolderRecord& record, uint32_t index) {
  while (g.has_ring && g.free_count == 0) TakeTrailers(g, true);
  if (!g.has_ring) return;
  const EntryRecord& entry = record.entries[index];
  unsigned slot = g.free_slots[--g.free_count];
  g.reading_for[slot] = &record;
  g.reading_entry[slot] = index;
  ++record.trailers_out;
  CopyBytes(g.names[slot], NameOf(record, entry), entry.name_size + 1u);
  AskReadAt(g.ring, slot, fd, g.names[slot], slot, g.trailers[slot], kTrailerSize,
            entry.size - kTrailerSize, g.heads[slot], kId3v2HeaderSize);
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
  Text text = TextOf(name);
  if (IsDotName(text)) return;
  if (!AddEntry(record, name, text.size, EntryKind::kOther)) {
    record.status = ENOMEM;
    return;
  }
  uint32_t index = static_cast<uint32_t>(record.count - 1);
  EntryRecord& entry = record.entries[index];
  if (!Describe(fd, name, listed.d_type, entry)) {
    --record.count;  // its name stays behind, unused
    return;
  }
  if (entry.kind != EntryKind::kFile || entry.size < kTrailerSize || !IsMp3Name(text)) {
    return;
  }
  entry.trailer = TrailerState::kAsk;
  // Past a bound, a folder's trailers are left to the probe: a folder of many MP3 files then
  // costs no more memory a file than any other folder.
  bool room_ahead = record.trailer_count + record.trailers_out < kTrailersAheadAFolder;
  if (g.has_ring && room_ahead) AskTrailer(g, fd, record, index);
}

}  // namespace

void StartGatherer(Gatherer& g, bool with_ring) {
  // Room for every chain at once: a chain must never be split between two submissions.
  g.has_ring = with_ring && OpenRing(g.ring, kReadAtResults * kTrailersAtOnce, kTrailersAtOnce);
  for (unsigned slot = 0; slot < kTrailersAtOnce; ++slot) {
    g.reading_for[slot] = nullptr;
    g.free_slots[slot] = slot;
  }
  g.free_count = kTrailersAtOnce;
}

void StopGatherer(Gatherer& g) {
  if (g.has_ring) CloseRing(g.ring);
  g.has_ring = false;
}

void TakeTrailers(Gatherer& g, bool wait) {
  if (!g.has_ring || g.free_count == kTrailersAtOnce) return;
  if (!SubmitAndWait(g.ring, wait ? 1 : 0)) return GiveUpRing(g);
  uint64_t tag;
  int result;
  while (NextResult(g.ring, tag, result)) TakeResult(g, tag, result);
}

bool ListFolder(Gatherer& g, int fd, FolderRecord& record, KeepGoing keep_going, void* context) {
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
  TakeTrailers(g, false);  // sends what was asked
  return going;
}

void GatherFolder(Gatherer& g, int fd, FolderRecord& record) {
  ListFolder(g, fd, record, nullptr, nullptr);
  while (record.trailers_out > 0) TakeTrailers(g, true);
}

}  // namespace sys
