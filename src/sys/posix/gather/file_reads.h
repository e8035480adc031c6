// The reads of tagged files through a gatherer's ring: where a file's format has one, its
// trailer, and beside it the first read its reader asks for, through the page cache with
// the file's read-ahead turned off, so that a cold run reads only the pages it wants, and a
// later run finds them cached. A file whose tags lie past its first read is read on, here,
// as far as its format's reader asks.
#pragma once

#include "sys/posix/gather/uring.h"
#include "sys/posix/records/folder_record.h"
#include "tags/tag_reader.h"

namespace sys {

constexpr unsigned kFilesAtOnce = 32;  // files in flight, for a cold disk
// A file's reads in flight at most: its trailer, its head, the advice before them.
constexpr unsigned kReadsAFile = 3;
// Of a file's head, what is read first beside its trailer, and read on at a time: most tags'
// text frames lie within it.
constexpr size_t kHeadReadAhead = 1024;
// Files whose tag is read on past the head at once; the others wait in line for a reader.
constexpr unsigned kTagsReadOn = 16;

enum class ReadState : uint8_t {
  kOut,
  kIn,      // its bytes are here
  kFailed,  // left to the probe
  kTaken,   // the head's bytes given to its reader
};

// A slot's reader while it has none of its own: the first reader serves it.
constexpr uint8_t kFirstReader = 0xFF;

// One file's reads: the kernel writes into `trailer`, and the file's head in FileReads, while
// they are out.
struct ReadSlot {
  FolderRecord* record;  // null while the slot is free
  uint32_t entry;
  int fd;
  uint8_t reads_out;
  ReadState trailer_state, head_state;
  uint8_t reader;    // its tag's reader of its own, once it is read on; else kFirstReader
  TagFormat format;  // as its name says
  uint16_t trailer_got;
  int head_got;
  uint64_t head_at;  // where the head's bytes read last begin in the file
  char trailer[kTrailerSize];
};

// What is touched only where a file's tag runs on: mapped apart, for as long as the ring is
// there.
struct ReadRoom {
  TagReader readers[kTagsReadOn];
};

struct FileReads {
  ReadSlot slots[kFilesAtOnce];
  unsigned free_slots[kFilesAtOnce];
  unsigned free_count;
  unsigned lost_count;  // slots of a failed ring, never used again
  // Apart from the slots, so that a gatherer that reads no tagged file never touches them.
  alignas(8) uint8_t heads[kFilesAtOnce][kHeadReadAhead];
  TagReader first_reader;  // reads each file's first read, once it is in
  uint8_t free_readers[kTagsReadOn];
  unsigned free_reader_count;
  // Files whose tag runs on, waiting for a reader, the first at `first_waiting`.
  uint8_t waiting[kFilesAtOnce];
  unsigned first_waiting, waiting_count;
  ReadRoom* room;
};

// False without the memory for the room.
bool StartFileReads(FileReads& reads);
// Once no read is out any more.
void StopFileReads(FileReads& reads);
bool HasFreeSlot(const FileReads& reads);
bool HasReadsOut(const FileReads& reads);

// Asks for the first read of the file `entry` of `record`, and its trailer where its format
// has one, the file open for reading as `fd`, which is closed once its reads are in. There
// must be a free slot.
void AskFileReads(FileReads& reads, Ring& ring, FolderRecord& record, uint32_t entry, int fd,
                  TagFormat format);

// Takes one result that came back through the ring, and asks the file's next read.
void TakeFileResult(FileReads& reads, Ring& ring, uint64_t tag, int result);

// The ring failed: what is out may never come back, or come back late. Those reads keep
// their descriptors and buffers for good, so that nothing lands in a buffer or on a
// descriptor used again; their trailers are left to the probe.
void LoseFileReads(FileReads& reads);

}  // namespace sys
