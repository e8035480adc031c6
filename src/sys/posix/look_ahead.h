// What the listing learns of its next entries before it delivers them: the size of each
// file and the trailer of each MP3 file, asked of the system for a window of entries at
// once, so that a cold disk serves many of them together. The walk still takes them one
// by one, in listing order, and the document is the same as without the look-ahead.
#pragma once

#include "scan/probe.h"
#include "sys/system.h"

namespace sys {

// Entries asked at once: a folder of a music collection, a fixed bound on memory and on
// the files open at the same time.
constexpr unsigned kLookAheadEntries = 64;
constexpr unsigned kLookAheadWindows = 8;  // one for each listing that holds a descriptor
constexpr int kTrailerPending = -2;

struct EntryFacts {
  bool fetched;      // false: the listing asks the system itself, as it always can
  bool is_dir_link;  // a link to a directory, neither walked nor listed
  bool regular;
  FileSize size;
  int trailer_size;  // bytes of `trailer` read; -1 when nothing was read ahead, or pending
  char trailer[kTrailerSize];
};

struct LookAhead {
  size_t end;  // the buffer position after the last entry covered
  unsigned count, taken;
  unsigned pending;  // results of the system still to come
  EntryFacts facts[kLookAheadEntries];
};

// The facts of the file `name` as the listing shows it: a link counts as what it leads to,
// a dangling one or a loop as a file of size 0.
void StatEntry(int dir_fd, const char* name, bool is_link, EntryFacts& facts);

// Covers the entries of the listing buffer from `position` on, as many as fit. The trailers
// come in while the walk goes on; `window` tells the listings' windows apart.
void LookAheadAt(LookAhead& ahead, unsigned window, int dir_fd, const char* buffer, size_t position,
                 size_t end);

// Waits until nothing is out for `ahead`: before its directory is closed or its buffer
// and facts are used again.
void Settle(LookAhead& ahead);

// Waits until the trailer of `facts` is in, or known not to come.
void AwaitTrailer(const EntryFacts& facts);

// What the listing learnt ahead of the entry it delivered last; null when `search` is not
// open. The listing keeps it, the probe reads it.
const EntryFacts* CurrentFacts(const DirSearch& search);

// The facts of the next entry of the buffer, in order.
inline const EntryFacts& TakeFacts(LookAhead& ahead) {
  return ahead.facts[ahead.taken++];
}

}  // namespace sys
