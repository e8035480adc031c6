// Each file's reads go in steps: first its trailer and, from the cache, its first head
// together; then, once both are in, whatever is still wanted, one read at a time, since the
// reads around the cache share the file's block. A trailer is settled before the head, so
// that the first reader, which serves every file, reads a head through in one go.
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

uint64_t BlockOf(uint64_t offset, uint64_t block) {
  return offset & ~(block - 1);
}

Id3v2Reader& ReaderOf(FileReads& reads, const ReadSlot& slot) {
  return slot.reader == kNoReader ? reads.first_reader : reads.room->readers[slot.reader];
}

// The block size of the file's next read around the cache, at most `block`.
uint16_t AlignFor(const ReadSlot& slot, size_t block) {
  return static_cast<uint16_t>(slot.small_refused ? kDirectBlock : block);
}

// Where the trailer's read around the cache goes: the small blocks, or the file's block.
uint8_t* TrailerBlock(FileReads& reads, const ReadSlot& slot, unsigned index) {
  return slot.trailer_align == kSmallBlock ? reads.trailers[index] : reads.room->blocks[index];
}

void AskTrailer(FileReads& reads, Ring& ring, unsigned index) {
  ReadSlot& slot = reads.slots[index];
  slot.trailer_state = ReadState::kOut;
  ++slot.reads_out;
  FileSize size = SizeOf(slot);
  uint64_t at = size - kTrailerSize;
  if (slot.way != ReadWay::kDirect) {
    AskRead(ring, TagOf(index, kTrailerRead), slot.fd, slot.trailer, kTrailerSize, at);
    return;
  }
  slot.trailer_align = AlignFor(slot, kSmallBlock);
  slot.trailer_block_at = BlockOf(at, slot.trailer_align);
  uint64_t count =
      BlockOf(size - 1, slot.trailer_align) + slot.trailer_align - slot.trailer_block_at;
  AskRead(ring, TagOf(index, kTrailerRead), slot.fd,
          reinterpret_cast<char*>(TrailerBlock(reads, slot, index)), static_cast<unsigned>(count),
          slot.trailer_block_at);
}

// The head on from `offset`, into the file's block.
void AskHead(FileReads& reads, Ring& ring, unsigned index, uint64_t offset) {
  ReadSlot& slot = reads.slots[index];
  slot.head_state = ReadState::kOut;
  slot.head_in_block = true;
  slot.head_align = kDirectBlock;
  slot.block_at = slot.way == ReadWay::kDirect ? BlockOf(offset, kDirectBlock) : offset;
  ++slot.reads_out;
  AskRead(ring, TagOf(index, kHeadRead), slot.fd,
          reinterpret_cast<char*>(reads.room->blocks[index]), kDirectBlock, slot.block_at);
}

// The first head, from the start of the file.
void AskFirstHead(FileReads& reads, Ring& ring, unsigned index) {
  ReadSlot& slot = reads.slots[index];
  if (slot.way == ReadWay::kDirect && slot.small_refused) return AskHead(reads, ring, index, 0);
  slot.head_state = ReadState::kOut;
  slot.head_in_block = false;
  slot.head_align = kSmallBlock;
  ++slot.reads_out;
  AskRead(ring, TagOf(index, kHeadRead), slot.fd, reinterpret_cast<char*>(reads.heads[index]),
          kHeadReadAhead, 0);
}

// Where the kernel cannot tell what it holds of a file: a system without the call, known so
// after its first answer. Any thread may learn it.
bool CacheUntold = false;

enum class Held : uint8_t { kYes, kNo, kUntold };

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

// Around the cache from now on, or as ordinary reads where the file system refuses that.
void GoAroundCache(ReadSlot& slot) {
  slot.way = ReadAroundCache(slot.fd, true) ? ReadWay::kDirect : ReadWay::kPlain;
}

// The way to read a file's bytes at `offset`: from the cache where it holds them all,
// around it where it does not, as ordinary reads where the system cannot say.
void ChooseWay(ReadSlot& slot, uint64_t offset, uint64_t length) {
  if (slot.way != ReadWay::kCached) return;
  Held held = CacheHolds(slot.fd, offset, length);
  if (held == Held::kNo) GoAroundCache(slot);
  if (held == Held::kUntold) slot.way = ReadWay::kPlain;
}

// A read around the cache that the file system refused after all: asked again in large
// blocks, or where it was, as an ordinary read; false for a failure of any other kind.
bool AskAgain(ReadSlot& slot, int result, uint16_t align, ReadState& state) {
  if (slot.way != ReadWay::kDirect || result != -EINVAL) return false;
  state = ReadState::kAgain;
  if (align == kSmallBlock) {
    slot.small_refused = true;
  } else {
    slot.way_refused = true;
  }
  return true;
}

void TakeTrailer(FileReads& reads, ReadSlot& slot, unsigned index, int result) {
  if (AskAgain(slot, result, slot.trailer_align, slot.trailer_state)) return;
  if (result < 0) {
    slot.trailer_state = ReadState::kFailed;
    return;
  }
  size_t got = static_cast<size_t>(result);
  if (slot.way == ReadWay::kDirect) {
    size_t skip = static_cast<size_t>(SizeOf(slot) - kTrailerSize - slot.trailer_block_at);
    got = got > skip ? got - skip : 0;
    if (got > kTrailerSize) got = kTrailerSize;
    CopyBytes(slot.trailer, reinterpret_cast<const char*>(TrailerBlock(reads, slot, index)) + skip,
              got);
  }
  slot.trailer_got = static_cast<uint16_t>(got);
  slot.trailer_state = ReadState::kIn;
}

void TakeHead(ReadSlot& slot, int result) {
  if (AskAgain(slot, result, slot.head_align, slot.head_state)) return;
  slot.head_state = result < 0 ? ReadState::kFailed : ReadState::kIn;
  slot.head_got = result;
}

// Gives the head's bytes to the file's reader: the first reader, for a head read from the
// start, starts anew.
void GiveHead(FileReads& reads, ReadSlot& slot, unsigned index) {
  Id3v2Reader& reader = ReaderOf(reads, slot);
  if (slot.reader == kNoReader) StartId3v2(reader, SizeOf(slot));
  const uint8_t* bytes = slot.head_in_block ? reads.room->blocks[index] : reads.heads[index];
  uint64_t at = slot.head_in_block ? slot.block_at : 0;
  TakeId3v2Bytes(reader, at, bytes, static_cast<size_t>(slot.head_got));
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
  if (slot.head_state != ReadState::kTaken || !reader.done) return;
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
  if (slot.reader != kNoReader) reads.free_readers[reads.free_reader_count++] = slot.reader;
  close(slot.fd);
  --record.trailers_out;
  slot.record = nullptr;
  reads.free_slots[reads.free_count++] = index;
}

// What the file still wants once its reads are in: the trailer, then the head.
void Step(FileReads& reads, Ring& ring, unsigned index) {
  ReadSlot& slot = reads.slots[index];
  if (slot.way_refused) {
    ReadAroundCache(slot.fd, false);
    slot.way = ReadWay::kPlain;
    slot.way_refused = false;
  }
  if (slot.trailer_state == ReadState::kAgain) return AskTrailer(reads, ring, index);
  Id3v2Reader& reader = ReaderOf(reads, slot);
  if (slot.head_state == ReadState::kAgain) {
    if (slot.reader == kNoReader) return AskFirstHead(reads, ring, index);
    return AskHead(reads, ring, index, reader.at);
  }
  if (slot.head_state == ReadState::kIn) GiveHead(reads, slot, index);
  uint64_t offset;
  size_t count;
  bool runs_on = slot.head_state == ReadState::kTaken && NextId3v2Read(reader, offset, count);
  if (runs_on && (slot.reader != kNoReader || TakeReader(reads, slot))) {
    ChooseWay(slot, offset, count);
    return AskHead(reads, ring, index, offset);
  }
  Complete(reads, index);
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
  slot.reader = kNoReader;
  ++record.trailers_out;
  FileSize size = SizeOf(slot);
  slot.way = ReadWay::kCached;
  ChooseWay(slot, 0, size < kHeadReadAhead ? size : kHeadReadAhead);
  ChooseWay(slot, size - kTrailerSize, kTrailerSize);
  // No read-ahead: the reads want a few bytes at either end, and a window read ahead of the
  // head would fill the page cache with the file's sound.
  AskNoReadAhead(ring, TagOf(index, kAdvice), fd);
  slot.reads_out = 1;
  AskFirstHead(reads, ring, index);
  AskTrailer(reads, ring, index);
}

void TakeFileResult(FileReads& reads, Ring& ring, uint64_t tag, int result) {
  unsigned index = static_cast<unsigned>(tag / kReadsAFile);
  ReadSlot& slot = reads.slots[index];
  if (tag % kReadsAFile == kHeadRead) TakeHead(slot, result);
  if (tag % kReadsAFile == kTrailerRead) TakeTrailer(reads, slot, index, result);
  if (--slot.reads_out == 0) Step(reads, ring, index);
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
