// Gathering one folder whole: its listing from getdents64, the kind and size of every entry
// and, through an io_uring where there is one, the trailer of every MP3 file. The same code
// serves the walk and the workers ahead of it; each thread has a gatherer of its own.
#pragma once

#include "sys/posix/folder_record.h"
#include "sys/posix/id3v2.h"
#include "sys/posix/uring.h"

namespace sys {

constexpr size_t kListingBytes = 32 * 1024;  // a few calls for a large folder
constexpr unsigned kTrailersAtOnce = 32;     // reads in flight, for a cold disk
// Trailers a folder's record holds at most: 1 MiB of them.
constexpr size_t kTrailersAheadAFolder = (1u << 20) / sizeof(ReadTrailer);

struct Gatherer {
  Ring ring;
  bool has_ring;
  alignas(8) char listing[kListingBytes];
  // Each read in flight has a slot: its direct descriptor, its buffers and its entry. The
  // kernel writes into these while the read is out; a gatherer whose ring failed never uses
  // them again, so that a read that still comes back harms nothing.
  char trailers[kTrailersAtOnce][kTrailerSize];
  char heads[kTrailersAtOnce][kId3v2HeaderSize];  // enough to tell that there is no ID3v2 tag
  Id3v2Reader head_reader;
  char names[kTrailersAtOnce][256];  // the record's names move while it grows
  FolderRecord* reading_for[kTrailersAtOnce];
  uint32_t reading_entry[kTrailersAtOnce];
  unsigned free_slots[kTrailersAtOnce];
  unsigned free_count;
};

// Sets up the gatherer's ring, if `with_ring` and the system has one.
void StartGatherer(Gatherer& gatherer, bool with_ring);
void StopGatherer(Gatherer& gatherer);

// Asked after each listing block with what the record holds by then; false gives up.
using KeepGoing = bool (*)(void* context, const FolderRecord& record);

// Lists the folder open as `fd` into `record` and asks for its trailers, which come in
// through TakeTrailers: the record is complete once none is out, and `fd` must stay open
// until then. False when `keep_going` gave up: the record must not be shown.
bool ListFolder(Gatherer& gatherer, int fd, FolderRecord& record, KeepGoing keep_going,
                void* context);

// Takes in the trailers that have come, for whichever record; when `wait`, waits for one at
// least, if any is out.
void TakeTrailers(Gatherer& gatherer, bool wait);

// The folder open as `fd`, listed and with its trailers in.
void GatherFolder(Gatherer& gatherer, int fd, FolderRecord& record);

}  // namespace sys
