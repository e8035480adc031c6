// Each file's reads go in steps: its trailer and its first head together, after the advice
// that turns the file's read-ahead off; then, once both are in, a tag that runs on is read
// on a KiB at a time. A trailer is settled before the head's bytes are given to a reader, so
// that the first reader, which serves every file, reads a head through in one go.
#include "sys/posix/gather/file_reads.h"

#include <sys/mman.h>
#include <unistd.h>

#include "sys/posix/gather/memory_bounds.h"

namespace sys {

namespace {

// A result is tagged with its slot and which of the slot's reads it answers.
constexpr uint64_t kTrailerRead = 0, kHeadRead = 1, kAdvice = 2;

uint64_t TagOf(unsigned index, uint64_t read) {
  return index * kReadsAFile + read;
}

FileSize SizeOf(const ReadSlot& slot) {
  return slot.record->entries[slot.entry].size;
}

TagReader& ReaderOf(FileReads& reads, const ReadSlot& slot) {
  return slot.reader == kFirstReader ? reads.first_reader : reads.room->readers[slot.reader];
}

void AskTrailer(Ring& ring, ReadSlot& slot, unsigned index) {
  AskRead(ring, TagOf(index, kTrailerRead), slot.fd, slot.trailer, kTrailerSize,
          SizeOf(slot) - kTrailerSize);
  slot.trailer_state = ReadState::kOut;
  ++slot.reads_out;
}

// The next KiB where the file's reader stands: for the first reader, which serves the next
// file once this one's bytes are in, where a reader starting on the file asks first.
void AskHead(FileReads& reads, Ring& ring, unsigned index) {
  ReadSlot& slot = reads.slots[index];
  TagReader& reader = ReaderOf(reads, slot);
  if (slot.reader == kFirstReader) StartTags(reader, slot.format, SizeOf(slot));
  slot.head_at = 0;
  size_t wanted = 0;
  NextTagRead(reader, slot.head_at, wanted);
  AskRead(ring, TagOf(index, kHeadRead), slot.fd, reinterpret_cast<char*>(reads.heads[index]),
          kHeadReadAhead, slot.head_at);
  slot.head_state = ReadState::kOut;
  ++slot.reads_out;
}

void TakeTrailer(ReadSlot& slot, int result) {
  if (result < 0) {
    slot.trailer_state = ReadState::kFailed;
    return;
  }
  slot.trailer_got = static_cast<uint16_t>(result);
  slot.trailer_state = ReadState::kIn;
}

void TakeHead(ReadSlot& slot, int result) {
  if (result < 0) {
    slot.head_state = ReadState::kFailed;
    return;
  }
  slot.head_state = ReadState::kIn;
  slot.head_got = result;
}

// Gives the head's bytes to the file's reader: the first reader, for a head read from the
// start, starts anew.
void GiveHead(FileReads& reads, ReadSlot& slot, unsigned index) {
  TagReader& reader = ReaderOf(reads, slot);
  if (slot.reader == kFirstReader) StartTags(reader, slot.format, SizeOf(slot));
  TakeTagBytes(reader, slot.head_at, reads.heads[index], static_cast<size_t>(slot.head_got));
  slot.head_state = ReadState::kTaken;
}

// A reader of its own for a tag that runs on, the first reader's state taken over.
bool TakeReader(FileReads& reads, ReadSlot& slot) {
  if (reads.free_reader_count == 0) return false;
  slot.reader = reads.free_readers[--reads.free_reader_count];
  reads.room->readers[slot.reader] = reads.first_reader;
  return true;
}

// A file whose tag runs on while every reader is busy waits for one, rather than being left
// to the probe: the walk would have to open its folder again, which may be gone by then.
// The first reader serves the next file meanwhile, so the head is read again from its start.
void WaitForReader(FileReads& reads, unsigned index) {
  reads.waiting[(reads.first_waiting + reads.waiting_count++) % kFilesAtOnce] =
      static_cast<uint8_t>(index);
}

// The reader given back goes to the file that waited longest, which reads its head anew.
void GiveBackReader(FileReads& reads, Ring& ring, uint8_t reader) {
  if (reads.waiting_count == 0) {
    reads.free_readers[reads.free_reader_count++] = reader;
    return;
  }
  unsigned index = reads.waiting[reads.first_waiting];
  reads.first_waiting = (reads.first_waiting + 1) % kFilesAtOnce;
  --reads.waiting_count;
  ReadSlot& slot = reads.slots[index];
  slot.reader = reader;
  StartTags(reads.room->readers[reader], slot.format, SizeOf(slot));
  AskHead(reads, ring, index);
}

// The fields the file's reader found, kept with the trailer, and whether one of its bounds
// ended it: the probe names the file then, and reads it no more than the reader did. Where
// a read failed, the probe reads the tags itself.
void KeepFields(FileReads& reads, const ReadSlot& slot, FolderRecord& record, ReadAhead& ahead) {
  ahead.head = HeadState::kAsk;
  ahead.gave_up = false;
  const TagReader& reader = ReaderOf(reads, slot);
  if (slot.head_state != ReadState::kTaken || !TagsDone(reader)) return;
  ahead.gave_up = TagsGaveUp(reader);
  size_t size = 0;
  for (int field = 0; field < kTagFieldCount; ++field) {
    size += FoundField(reader, static_cast<TagField>(field)).size;
  }
  if (size == 0) {
    ahead.head = HeadState::kNone;
    return;
  }
  if (record.tag_texts_size + size > kTagTextsAheadAFolder) return;
  size_t at = record.tag_texts_size;
  char* into = AddTagTexts(record, size);
  if (into == nullptr) return;
  ahead.fields_at = static_cast<uint32_t>(at);
  for (int field = 0; field < kTagFieldCount; ++field) {
    const TagText& text = FoundField(reader, static_cast<TagField>(field));
    ahead.field_size[field] = text.size;
    CopyBytes(into, text.bytes, text.size);
    into += text.size;
  }
  ahead.head = HeadState::kFields;
}

// The file's reads are done: what they found kept in the record, where there is room, and
// its slot, descriptor and reader given back.
void FinishFile(FileReads& reads, Ring& ring, unsigned index) {
  ReadSlot& slot = reads.slots[index];
  FolderRecord& record = *slot.record;
  EntryRecord& entry = record.entries[slot.entry];
  ReadAhead* ahead = slot.trailer_state == ReadState::kIn ? AddReadAhead(record, entry) : nullptr;
  if (ahead != nullptr) {  // else the probe reads it
    ahead->got = slot.trailer_got;
    CopyBytes(ahead->bytes, slot.trailer, ahead->got);
    KeepFields(reads, slot, record, *ahead);
    entry.read_ahead = ReadAheadState::kRead;
  }
  uint8_t reader = slot.reader;
  close(slot.fd);
  --record.read_aheads_out;
  slot.record = nullptr;
  reads.free_slots[reads.free_count++] = index;
  if (reader != kFirstReader) GiveBackReader(reads, ring, reader);
}

// Once the file's reads are in: its tag read on as far as it goes, or the file finished.
void Step(FileReads& reads, Ring& ring, unsigned index) {
  ReadSlot& slot = reads.slots[index];
  if (slot.head_state == ReadState::kIn) GiveHead(reads, slot, index);
  uint64_t offset;
  size_t count;
  bool runs_on =
      slot.head_state == ReadState::kTaken && NextTagRead(ReaderOf(reads, slot), offset, count);
  if (runs_on && (slot.reader != kFirstReader || TakeReader(reads, slot))) {
    return AskHead(reads, ring, index);
  }
  if (runs_on) return WaitForReader(reads, index);
  FinishFile(reads, ring, index);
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
  reads.first_waiting = reads.waiting_count = 0;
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

void AskFileReads(FileReads& reads, Ring& ring, FolderRecord& record, uint32_t entry, int fd,
                  TagFormat format) {
  unsigned index = reads.free_slots[--reads.free_count];
  ReadSlot& slot = reads.slots[index];
  slot = ReadSlot{};
  slot.record = &record;
  slot.entry = entry;
  slot.fd = fd;
  slot.reader = kFirstReader;
  slot.format = format;
  ++record.read_aheads_out;
  // No read-ahead: a few bytes at either end are wanted, and a window read ahead of the head
  // would fill the page cache with the file's sound.
  AskNoReadAhead(ring, TagOf(index, kAdvice), fd);
  slot.reads_out = 1;
  if (HasId3v1Trailer(format)) {
    AskTrailer(ring, slot, index);
  } else {
    slot.trailer_state = ReadState::kIn;  // none to read: it stays empty
  }
  AskHead(reads, ring, index);
}

void TakeFileResult(FileReads& reads, Ring& ring, uint64_t tag, int result) {
  unsigned index = static_cast<unsigned>(tag / kReadsAFile);
  ReadSlot& slot = reads.slots[index];
  if (tag % kReadsAFile == kHeadRead) TakeHead(slot, result);
  if (tag % kReadsAFile == kTrailerRead) TakeTrailer(slot, result);
  if (--slot.reads_out == 0) Step(reads, ring, index);
}

void LoseFileReads(FileReads& reads) {
  for (ReadSlot& slot : reads.slots) {
    if (slot.record == nullptr) continue;
    --slot.record->read_aheads_out;
    slot.record = nullptr;
    ++reads.lost_count;
  }
  reads.free_count = 0;
  reads.waiting_count = 0;
}

}  // namespace sys
