// Each file's reads go in steps. Where the cache holds the file's ends, its trailer and its
// first head are read together from it, and a tag that runs on is read on a KiB at a time.
// Where it does not, the file is read around the cache one read at a time, each into a
// block of the few there are: the trailer first, then the head as far as its tag goes. A
// file waits for a block when all are out, and holds none while it waits; a block is held
// only while its read is out, so a file never waits for long. A trailer is settled before
// the head's bytes are given to a reader, so that the first reader, which serves every
// file, reads a head through in one go.
#include "sys/posix/file_reads.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "sys/posix/open_file.h"

namespace sys {

namespace {

// A result is tagged with its slot and which of the slot's reads it answers.
constexpr uint64_t kTrailerRead = 0, kHeadRead = 1, kAdvice = 2;
// cachestat(2), of Linux 6.5, by the number every architecture gives it.
constexpr long kCacheStatCall = 451;

uint64_t TagOf(unsigned index, uint64_t read) {
  return index * kReadsAFile + read;
}

FileSize SizeOf(const ReadSlot& slot) {
  return slot.record->entries[slot.entry].size;
}

uint64_t BlockOf(uint64_t offset) {
  return offset & ~static_cast<uint64_t>(kDirectBlock - 1);
}

Id3v2Reader& ReaderOf(FileReads& reads, const ReadSlot& slot) {
  return slot.reader == kNone ? reads.first_reader : reads.room->readers[slot.reader];
}

uint8_t* BlockBytes(FileReads& reads, const ReadSlot& slot) {
  return reads.room->blocks[slot.block];
}

// A block for the file's next read around the cache; false when all are out, and the file
// waits in line for one.
bool TakeBlock(FileReads& reads, unsigned index) {
  ReadSlot& slot = reads.slots[index];
  if (reads.free_block_count > 0) {
    slot.block = reads.free_blocks[--reads.free_block_count];
    return true;
  }
  if (!slot.waiting) {
    slot.waiting = true;
    reads.waiting[(reads.first_waiting + reads.waiting_count++) % kFilesAtOnce] =
        static_cast<uint8_t>(index);
  }
  return false;
}

void GiveBackBlock(FileReads& reads, ReadSlot& slot) {
  if (slot.block == kNone) return;
  reads.free_blocks[reads.free_block_count++] = slot.block;
  slot.block = kNone;
}

// Where the kernel cannot tell what it holds of a file: a system without the call, known so
// after its first answer. Any thread may learn it.
bool CacheUntold = false;

// Whether the page cache holds every page of `length` bytes at `offset` of the file: asked
// of the kernel's own count, which starts no read, unlike a read that asks for the cache
// alone (it sets the read going into the cache before it says no).
Held CacheHolds(int fd, uint64_t offset, uint64_t length) {
  if (__atomic_load_n(&CacheUntold, __ATOMIC_RELAXED)) return Held::kUntold;
  struct {
    uint64_t offset, length;
  } range{offset, length};
  struct {
    uint64_t cached, dirty, writeback, evicted, recently_evicted;
  } counts{};
  if (syscall(kCacheStatCall, fd, &range, &counts, 0) != 0) {
    if (errno == ENOSYS) __atomic_store_n(&CacheUntold, true, __ATOMIC_RELAXED);
    return Held::kUntold;
  }
  uint64_t page = static_cast<uint64_t>(getpagesize());
  uint64_t pages = (offset + length - 1) / page - offset / page + 1;
  return counts.cached >= pages ? Held::kYes : Held::kNo;
}

// The way to read the file: from the cache where it holds the file's bytes; around it
// where it does not, or as ordinary reads where the file system refuses that; as ordinary
// reads where the system cannot say.
ReadWay WayFor(int fd, Held held) {
  if (held == Held::kYes) return ReadWay::kCached;
  if (held == Held::kNo && ReadAroundCache(fd, true)) return ReadWay::kDirect;
  return ReadWay::kPlain;
}

// Whether the cache holds the file's trailer. After kSameAnswers alike in a row, that answer
// is taken as given for the files up to the next kSameAnswers-th, which is asked: a warm or
// a cold tree then costs one call in so many files, and a tree that changes from one to the
// other a few files read the other way.
Held TrailerHeld(FileReads& reads, const ReadSlot& slot) {
  if (reads.same_answers >= kSameAnswers && ++reads.taken_as_given < kSameAnswers) {
    return reads.last_answer;
  }
  reads.taken_as_given = 0;
  Held held = CacheHolds(slot.fd, SizeOf(slot) - kTrailerSize, kTrailerSize);
  bool same = held == reads.last_answer;
  if (!same) reads.same_answers = 0;
  if (reads.same_answers < kSameAnswers) ++reads.same_answers;
  reads.last_answer = held;
  return held;
}

// The trailer: from the cache or as an ordinary read into the slot, or around the cache
// into a block; false while the file waits for one.
bool AskTrailer(FileReads& reads, Ring& ring, unsigned index) {
  ReadSlot& slot = reads.slots[index];
  FileSize size = SizeOf(slot);
  uint64_t at = size - kTrailerSize;
  if (slot.way == ReadWay::kDirect) {
    if (!TakeBlock(reads, index)) return false;
    uint64_t from = BlockOf(at);
    uint64_t count = BlockOf(size - 1) + kDirectBlock - from;
    AskRead(ring, TagOf(index, kTrailerRead), slot.fd,
            reinterpret_cast<char*>(BlockBytes(reads, slot)), static_cast<unsigned>(count), from);
  } else {
    AskRead(ring, TagOf(index, kTrailerRead), slot.fd, slot.trailer, kTrailerSize, at);
  }
  slot.trailer_state = ReadState::kOut;
  ++slot.reads_out;
  return true;
}

// The head's next bytes, from the start or from where its reader stands: a KiB from the
// cache or as an ordinary read, or around the cache the block that holds them.
void AskHead(FileReads& reads, Ring& ring, unsigned index) {
  ReadSlot& slot = reads.slots[index];
  uint64_t offset = slot.reader == kNone ? 0 : ReaderOf(reads, slot).at;
  slot.head_state = ReadState::kAgain;  // until it is asked
  if (slot.way == ReadWay::kDirect) {
    if (!TakeBlock(reads, index)) return;
    slot.head_at = BlockOf(offset);
    AskRead(ring, TagOf(index, kHeadRead), slot.fd,
            reinterpret_cast<char*>(BlockBytes(reads, slot)), kDirectBlock, slot.head_at);
  } else {
    slot.head_at = offset;
    AskRead(ring, TagOf(index, kHeadRead), slot.fd, reinterpret_cast<char*>(reads.heads[index]),
            kHeadReadAhead, offset);
  }
  slot.head_state = ReadState::kOut;
  ++slot.reads_out;
}

// A read around the cache that the file system refused after all, to be asked again as an
// ordinary read; false for a failure of any other kind.
bool AskAgain(ReadSlot& slot, int result, ReadState& state) {
  if (slot.way != ReadWay::kDirect || result != -EINVAL) return false;
  state = ReadState::kAgain;
  slot.way_refused = true;
  return true;
}

void TakeTrailer(FileReads& reads, ReadSlot& slot, int result) {
  if (AskAgain(slot, result, slot.trailer_state) || result < 0) {
    if (result < 0 && slot.trailer_state != ReadState::kAgain) {
      slot.trailer_state = ReadState::kFailed;
    }
    GiveBackBlock(reads, slot);
    return;
  }
  size_t got = static_cast<size_t>(result);
  if (slot.block != kNone) {
    uint64_t at = SizeOf(slot) - kTrailerSize;
    size_t skip = static_cast<size_t>(at - BlockOf(at));
    got = got > skip ? got - skip : 0;
    if (got > kTrailerSize) got = kTrailerSize;
    CopyBytes(slot.trailer, reinterpret_cast<const char*>(BlockBytes(reads, slot)) + skip, got);
    GiveBackBlock(reads, slot);
  }
  slot.trailer_got = static_cast<uint16_t>(got);
  slot.trailer_state = ReadState::kIn;
}

void TakeHead(FileReads& reads, ReadSlot& slot, int result) {
  if (AskAgain(slot, result, slot.head_state) || result < 0) {
    if (result < 0 && slot.head_state != ReadState::kAgain) slot.head_state = ReadState::kFailed;
    GiveBackBlock(reads, slot);
    return;
  }
  slot.head_state = ReadState::kIn;
  slot.head_got = result;
}

// Gives the head's bytes to the file's reader: the first reader, for a head read from the
// start, starts anew.
void GiveHead(FileReads& reads, ReadSlot& slot, unsigned index) {
  Id3v2Reader& reader = ReaderOf(reads, slot);
  if (slot.reader == kNone) StartId3v2(reader, SizeOf(slot));
  const uint8_t* bytes = slot.block != kNone ? BlockBytes(reads, slot) : reads.heads[index];
  TakeId3v2Bytes(reader, slot.head_at, bytes, static_cast<size_t>(slot.head_got));
  GiveBackBlock(reads, slot);
  slot.head_state = ReadState::kTaken;
}

// A reader of its own for a tag that runs on, the first reader's state taken over.
bool TakeReader(FileReads& reads, ReadSlot& slot) {
  if (reads.free_reader_count == 0) return false;
  slot.reader = reads.free_readers[--reads.free_reader_count];
  reads.room->readers[slot.reader] = reads.first_reader;
  return true;
}

// The fields the head's reader found, kept with the trailer; where it did not finish, the
// probe reads the tag itself.
void KeepFields(FileReads& reads, const ReadSlot& slot, FolderRecord& record,
                ReadTrailer& trailer) {
  trailer.head = HeadState::kAsk;
  const Id3v2Reader& reader = ReaderOf(reads, slot);
  if (slot.head_state != ReadState::kTaken || !reader.done || reader.gave_up) return;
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

void Complete(FileReads& reads, unsigned index) {
  ReadSlot& slot = reads.slots[index];
  FolderRecord& record = *slot.record;
  EntryRecord& entry = record.entries[slot.entry];
  ReadTrailer* trailer = slot.trailer_state == ReadState::kIn ? AddTrailer(record, entry) : nullptr;
  if (trailer != nullptr) {  // else the probe reads it
    trailer->got = slot.trailer_got;
    CopyBytes(trailer->bytes, slot.trailer, trailer->got);
    KeepFields(reads, slot, record, *trailer);
    entry.trailer = TrailerState::kRead;
  }
  if (slot.reader != kNone) reads.free_readers[reads.free_reader_count++] = slot.reader;
  close(slot.fd);
  --record.trailers_out;
  slot.record = nullptr;
  reads.free_slots[reads.free_count++] = index;
}

// Asks what the file still wants: the trailer, then the head as far as its tag goes.
void Step(FileReads& reads, Ring& ring, unsigned index) {
  ReadSlot& slot = reads.slots[index];
  if (slot.way_refused) {
    ReadAroundCache(slot.fd, false);
    slot.way = ReadWay::kPlain;
    slot.way_refused = false;
  }
  if (slot.trailer_state == ReadState::kAgain) {
    if (!AskTrailer(reads, ring, index) || slot.way == ReadWay::kDirect) return;
  }
  if (slot.head_state == ReadState::kAgain) return AskHead(reads, ring, index);
  if (slot.reads_out > 0) return;
  if (slot.head_state == ReadState::kIn) GiveHead(reads, slot, index);
  uint64_t offset;
  size_t count;
  bool runs_on =
      slot.head_state == ReadState::kTaken && NextId3v2Read(ReaderOf(reads, slot), offset, count);
  if (runs_on && (slot.reader != kNone || TakeReader(reads, slot))) {
    return AskHead(reads, ring, index);  // the way the trailer chose (AskFileReads)
  }
  Complete(reads, index);
}

// Files that waited for a block, in turn, while there are blocks.
void StepWaiting(FileReads& reads, Ring& ring) {
  while (reads.free_block_count > 0 && reads.waiting_count > 0) {
    unsigned index = reads.waiting[reads.first_waiting];
    reads.first_waiting = (reads.first_waiting + 1) % kFilesAtOnce;
    --reads.waiting_count;
    reads.slots[index].waiting = false;
    Step(reads, ring, index);
  }
}

}  // namespace

bool StartFileReads(FileReads& reads) {
  void* room = mmap(nullptr, sizeof(ReadRoom), PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  reads.room = static_cast<ReadRoom*>(room);
  for (unsigned slot = 0; slot < kFilesAtOnce; ++slot) {
    reads.slots[slot].record = nullptr;
    reads.free_slots[slot] = slot;
  }
  reads.free_count = kFilesAtOnce;
  reads.lost_count = 0;
  for (unsigned reader = 0; reader < kTagsReadOn; ++reader) {
    reads.free_readers[reader] = static_cast<uint8_t>(reader);
  }
  reads.free_reader_count = kTagsReadOn;
  for (unsigned block = 0; block < kBlocksAtOnce; ++block) {
    reads.free_blocks[block] = static_cast<uint8_t>(block);
  }
  reads.free_block_count = kBlocksAtOnce;
  reads.first_waiting = reads.waiting_count = 0;
  reads.same_answers = reads.taken_as_given = 0;
  reads.last_answer = Held::kUntold;
  return true;
}

void StopFileReads(FileReads& reads) {
  munmap(reads.room, sizeof(ReadRoom));
  reads.room = nullptr;
}

bool HasFreeSlot(const FileReads& reads) {
  return reads.free_count > 0;
}

bool HasReadsOut(const FileReads& reads) {
  return reads.free_count + reads.lost_count < kFilesAtOnce;
}

void AskFileReads(FileReads& reads, Ring& ring, FolderRecord& record, uint32_t entry, int fd) {
  unsigned index = reads.free_slots[--reads.free_count];
  ReadSlot& slot = reads.slots[index];
  slot = ReadSlot{};
  slot.record = &record;
  slot.entry = entry;
  slot.fd = fd;
  slot.block = slot.reader = kNone;
  slot.trailer_state = slot.head_state = ReadState::kAgain;
  ++record.trailers_out;
  // The trailer tells for the whole file: where it is cached, the head almost always is,
  // read beside it last time, and so is the rest of its tag; a part not cached after all
  // costs a page of the cache.
  slot.way = WayFor(fd, TrailerHeld(reads, slot));
  // No read-ahead for ordinary reads: they want a few bytes at either end, and a window read
  // ahead of the head would fill the page cache with the file's sound.
  if (slot.way != ReadWay::kDirect) {
    AskNoReadAhead(ring, TagOf(index, kAdvice), fd);
    slot.reads_out = 1;
  }
  Step(reads, ring, index);
}

void TakeFileResult(FileReads& reads, Ring& ring, uint64_t tag, int result) {
  unsigned index = static_cast<unsigned>(tag / kReadsAFile);
  ReadSlot& slot = reads.slots[index];
  if (tag % kReadsAFile == kHeadRead) TakeHead(reads, slot, result);
  if (tag % kReadsAFile == kTrailerRead) TakeTrailer(reads, slot, result);
  if (--slot.reads_out == 0) Step(reads, ring, index);
  StepWaiting(reads, ring);
}

void LoseFileReads(FileReads& reads) {
  for (ReadSlot& slot : reads.slots) {
    if (slot.record == nullptr) continue;
    --slot.record->trailers_out;
    slot.record = nullptr;
    ++reads.lost_count;
  }
  reads.free_count = 0;
}

}  // namespace sys
