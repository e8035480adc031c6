// The reads of MP3 files through a gatherer's ring: of each file its trailer and the ID3v2
// tag at its head. What the page cache holds is read from it; what it does not is read
// around it, one aligned block straight from the disk, where the file system allows it, so
// that a cold run does not fill the cache with a block or two of every file; else as an
// ordinary read. A file whose tag runs past its first bytes is read on in blocks, here, as
// far as the tag's reader asks.
#pragma once

#include "sys/posix/folder_record.h"
#include "sys/posix/id3v2.h"
#include "sys/posix/uring.h"

namespace sys {

constexpr unsigned kFilesAtOnce = 32;  // files in flight, for a cold disk
// A file's reads in flight at most: its trailer, its head, the advice before them.
constexpr unsigned kReadsAFile = 3;
// Of a file's head, what is read first beside its trailer, and read on at a time from the
// cache: most tags' text frames lie within it.
constexpr size_t kHeadReadAhead = 1024;
// What a read around the cache is aligned to, in the file and in memory, and asks for in
// whole: the physical block of today's disks, whose logical ones are no larger. Reads of
// less cost as much, or more.
constexpr size_t kDirectBlock = 4096;
// Reads around the cache out at once; a file waits for a block.
constexpr unsigned kBlocksAtOnce = 16;
// Of the ID3v2 fields read from the files' heads, a folder's record holds 1 MiB; past it
// the probe reads them.
constexpr size_t kTagTextsAheadAFolder = 1u << 20;
// Files whose tag is read on past the head at once; the others' tags are left to the probe.
constexpr unsigned kTagsReadOn = 16;

enum class ReadWay : uint8_t {
  kCached,  // ordinary reads, of bytes the page cache holds
  kDirect,  // around the cache
  kPlain,   // ordinary reads, where the system cannot say what is cached or refuses the other
};

// What the page cache was found to hold of a file's bytes.
enum class Held : uint8_t { kYes, kNo, kUntold };

// Answers alike in a row after which the cache is asked of one file in so many.
constexpr unsigned kSameAnswers = 16;

enum class ReadState : uint8_t {
  kOut,
  kIn,      // its bytes are here
  kAgain,   // to be asked (again), in the way now chosen
  kFailed,  // left to the probe
  kTaken,   // the head's bytes given to its reader
};

constexpr uint8_t kNone = 0xFF;

// One file's reads: the kernel writes into `trailer`, and the file's head or its block in
// FileReads, while they are out.
struct ReadSlot {
  FolderRecord* record;  // null while the slot is free
  uint32_t entry;
  int fd;
  uint8_t reads_out;
  ReadWay way;
  bool way_refused;  // a read around the cache was refused
  bool waiting;      // for a block
  ReadState trailer_state, head_state;
  uint8_t block;   // held while a read around the cache is out and until its bytes are taken
  uint8_t reader;  // its tag's reader, once it is read on
  uint16_t trailer_got;
  int head_got;
  uint64_t head_at;  // where the head's bytes read last begin in the file
  char trailer[kTrailerSize];
};

// What is touched only where a file is not cached or its tag runs on: mapped apart, for as
// long as the ring is there.
struct ReadRoom {
  // Two blocks each: a trailer may lie across the end of one.
  alignas(kDirectBlock) uint8_t blocks[kBlocksAtOnce][2 * kDirectBlock];
  Id3v2Reader readers[kTagsReadOn];
};

struct FileReads {
  ReadSlot slots[kFilesAtOnce];
  unsigned free_slots[kFilesAtOnce];
  unsigned free_count;
  unsigned lost_count;  // slots of a failed ring, never used again
  // Apart from the slots, so that a gatherer that reads no MP3 file never touches them.
  alignas(8) uint8_t heads[kFilesAtOnce][kHeadReadAhead];
  Id3v2Reader first_reader;  // reads each head from its start, once it is in
  uint8_t free_readers[kTagsReadOn];
  unsigned free_reader_count;
  uint8_t free_blocks[kBlocksAtOnce];
  unsigned free_block_count;
  uint8_t waiting[kFilesAtOnce];  // files waiting for a block, the first at `first_waiting`
  unsigned first_waiting, waiting_count;
  Held last_answer;  // of the cache, for the last file it was asked of
  unsigned same_answers, taken_as_given;
  ReadRoom* room;
};

// False without the memory for the room.
bool StartFileReads(FileReads& reads);
// Once no read is out any more.
void StopFileReads(FileReads& reads);
bool HasFreeSlot(const FileReads& reads);
bool HasReadsOut(const FileReads& reads);

// Asks for the trailer and the head of the file `entry` of `record`, open for reading as
// `fd`, which is closed once its reads are in. There must be a free slot.
void AskFileReads(FileReads& reads, Ring& ring, FolderRecord& record, uint32_t entry, int fd);

// Takes one result that came back through the ring, and asks the file's next read.
void TakeFileResult(FileReads& reads, Ring& ring, uint64_t tag, int result);

// The ring failed: what is out may never come back, or come back late. Those reads keep
// their descriptors and buffers for good, so that nothing lands in a buffer or on a
// descriptor used again; their trailers are left to the probe.
void LoseFileReads(FileReads& reads);

}  // namespace sys
