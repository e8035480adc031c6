// Gathering one folder whole: its listing from getdents64, the kind and size of every entry
// and, through an io_uring where there is one, the trailer of every MP3 file. The same code
// serves the walk and the workers ahead of it; each thread has a gatherer of its own.
#pragma once

#include "sys/posix/folder_record.h"
#include "sys/posix/uring.h"

namespace sys {

constexpr size_t kListingBytes = 32 * 1024;  // a few calls for a large folder
constexpr unsigned kTrailersAtOnce = 64;     // reads in flight for one folder on a cold disk

struct Gatherer {
  Ring ring;
  bool has_ring;
  alignas(8) char listing[kListingBytes];
  // The kernel writes into these while the reads are out; a gatherer whose ring failed never
  // uses them again, so that a read that still comes back harms nothing.
  char trailers[kTrailersAtOnce][kTrailerSize];
  char names[kTrailersAtOnce][256];  // the record's names move while it grows
  uint32_t waiting_entry[kTrailersAtOnce];
  unsigned waiting;
};

// Sets up the gatherer's ring, if `with_ring` and the system has one.
void StartGatherer(Gatherer& gatherer, bool with_ring);
void StopGatherer(Gatherer& gatherer);

// Asked after each listing block with what the record holds by then; false gives up.
using KeepGoing = bool (*)(void* context, const FolderRecord& record);

// Fills `record` from the folder open as `fd`. False when `keep_going` gave up: the record
// is then incomplete and must not be shown.
bool GatherFolder(Gatherer& gatherer, int fd, FolderRecord& record, KeepGoing keep_going,
                  void* context);

}  // namespace sys
