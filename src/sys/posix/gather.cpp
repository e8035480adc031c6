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
#include "sys/posix/open_file.h"

namespace sys {

namespace {

// A failed ring: what is out may never come back, or come back late. Its reads keep their
// descriptors and buffers for good, so that nothing lands in a buffer or on a descriptor
// used again; those trailers are left to the probe.
void GiveUpRing(Gatherer& g) {
  g.has_ring = false;
  for (ReadSlot& slot : g.slots) {
    if (slot.record == nullptr) continue;
    --slot.record->trailers_out;
    slot.record = nullptr;
    ++g.lost_count;
  }
  g.free_count = 0;
}

void FreeSlot(Gatherer& g, unsigned index) {
  ReadSlot& slot = g.slots[index];
  close(slot.fd);
  --slot.record->trailers_out;
  slot.record = nullptr;
  g.free_slots[g.free_count++] = index;
}

// Reads the ID3v2 tag from the head that came in, where the head holds the whole of it, and
// keeps only its fields.
void TakeHead(Gatherer& g, FolderRecord& record, const EntryRecord& entry, unsigned index,
              ReadTrailer& trailer) {
  const ReadSlot& slot = g.slots[index];
  trailer.head = HeadState::kAsk;
  if (slot.head_got < 0) return;
  Id3v2Reader& reader = g.head_reader;
  StartId3v2(reader, entry.size);
  TakeId3v2Bytes(reader, 0, g.heads[index], static_cast<size_t>(slot.head_got));
  uint64_t offset;
  size_t count;
  if (NextId3v2Read(reader, offset, count)) return;  // more to read than the head
  size_t size = 0;
  for (const TagText& field : reader.fields) size += field.size;
  if (size == 0) {
    trailer.head = HeadState::kNone;
    return;
  }
  if (record.tag_texts_size + size > kTagTextsAheadAFolder) return;
  size_t at = record.tag_texts_size;
  char* into = AddTagTexts(record, size);
  if (into == nullptr) return;
  trailer.fields_at = static_cast<uint32_t>(at);
  for (int field = 0; field < kId3v2FieldCount; ++field) {
    const TagText& text = reader.fields[field];
    trailer.field_size[field] = text.size;
    CopyBytes(into, text.bytes, text.size);
    into += text.size;
  }
  trailer.head = HeadState::kFields;
}

// A result is tagged with its slot and which of the slot's two reads it answers.
constexpr uint64_t kTrailerRead = 0, kHeadRead = 1, kAdvice = 2, kReadsASlot = 3;

void TakeResult(Gatherer& g, uint64_t tag, int result) {
  unsigned index = static_cast<unsigned>(tag / kReadsASlot);
  ReadSlot& slot = g.slots[index];
  if (tag % kReadsASlot == kHeadRead) slot.head_got = result;
  if (tag % kReadsASlot == kTrailerRead) slot.trailer_got = result;
  if (--slot.reads_out > 0) return;
  FolderRecord& record = *slot.record;
  EntryRecord& entry = record.entries[slot.entry];
  ReadTrailer* trailer = AddTrailer(record, entry);
  if (trailer != nullptr) {  // else the probe reads it
    trailer->got = static_cast<uint16_t>(slot.trailer_got > 0 ? slot.trailer_got : 0);
    CopyBytes(trailer->bytes, slot.bytes, trailer->got);
    TakeHead(g, record, entry, index, *trailer);
    entry.trailer = TrailerState::kRead;
  }
  FreeSlot(g, index);
}

// Takes what has come; false when the ring failed.
bool Send(Gatherer& g, unsigned results) {
  for (unsigned tries = 0;; ++tries) {
    RingState state = SubmitAndWait(g.ring, results);
    uint64_t tag;
    int result;
    unsigned taken = 0;
    while (NextResult(g.ring, tag, result)) {
      TakeResult(g, tag, result);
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
  GiveUpRing(g);
  return false;
}

// The chain of one file's reads: opened, checked, its trailer and its head read, closed.
// `place`, where it is not -1, is the file's, found to be a regular file.
void AskTrailer(Gatherer& g, int dir_fd, FolderRecord& record, uint32_t index, int place) {
  while (g.has_ring && g.free_count == 0) TakeTrailers(g, true);
  EntryRecord& entry = record.entries[index];
  if (!g.has_ring) {
    if (place >= 0) close(place);
    return;
  }
  int fd = place >= 0 ? OpenPlacedFile(place)
                      : OpenRegularFile(dir_fd, NameOf(record, entry), entry.through_link);
  if (fd < 0) return;  // no longer a file, or no descriptor free: the probe tries again
  unsigned slot_index = g.free_slots[--g.free_count];
  ReadSlot& slot = g.slots[slot_index];
  slot.record = &record;
  slot.entry = index;
  slot.fd = fd;
  slot.reads_out = kReadsASlot;
  ++record.trailers_out;
  // No read-ahead: the reads want a few bytes at either end, and a window read ahead of the
  // head would fill the page cache with the file's sound.
  AskNoReadAhead(g.ring, slot_index * kReadsASlot + kAdvice, fd);
  AskRead(g.ring, slot_index * kReadsASlot + kHeadRead, fd,
          reinterpret_cast<char*>(g.heads[slot_index]), kHeadReadAhead, 0);
  AskRead(g.ring, slot_index * kReadsASlot + kTrailerRead, fd, slot.bytes, kTrailerSize,
          entry.size - kTrailerSize);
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
    if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return true;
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
  if (entry.kind != EntryKind::kFile || entry.size < kTrailerSize || !is_mp3) {
    if (place >= 0) close(place);
    return;
  }
  entry.trailer = TrailerState::kAsk;
  // Past a bound, a folder's trailers are left to the probe: a folder of many MP3 files then
  // costs no more memory a file than any other folder.
  bool room_ahead = record.trailer_count + record.trailers_out < kTrailersAheadAFolder;
  if (g.has_ring && room_ahead) {
    AskTrailer(g, fd, record, index, place);
  } else if (place >= 0) {
    close(place);
  }
}

}  // namespace

void StartGatherer(Gatherer& g, bool with_ring) {
  g.has_ring = with_ring && OpenRing(g.ring, kTrailersAtOnce * kReadsASlot, kKernelWorkersARing);
  for (unsigned slot = 0; slot < kTrailersAtOnce; ++slot) {
    g.slots[slot].record = nullptr;
    g.free_slots[slot] = slot;
  }
  g.free_count = kTrailersAtOnce;
  g.lost_count = 0;
}

void StopGatherer(Gatherer& g) {
  // A ring given up is left open: reads of it may still be out.
  if (g.has_ring) CloseRing(g.ring);
  g.has_ring = false;
}

void TakeTrailers(Gatherer& g, bool wait) {
  if (!g.has_ring || g.free_count == kTrailersAtOnce) return;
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
