// The look-ahead: the size of every file of the window from fstatat, and for each MP3 file
// long enough a chain of open, read of the trailer and close on a direct descriptor of one
// io_uring, all of the window's chains sent together and not waited for: the walk goes on
// with the entries before, and into folders, while a cold disk reads the trailers at once.
// Where the system has no io_uring the trailers are left to the probe.
#include "sys/posix/look_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "sys/posix/folder_warm_up.h"
#include "sys/posix/uring.h"

namespace sys {

namespace {

enum class RingState { kUntried, kReady, kUnavailable };
RingState State = RingState::kUntried;
Ring TheRing;
LookAhead* Windows[kLookAheadWindows];

// A result's tag: which window, which entry, and whether it is the read.
constexpr unsigned kIndexBits = 8;
uint64_t TagOf(unsigned window, unsigned index, bool is_read) {
  return (((static_cast<uint64_t>(window) << kIndexBits) | index) << 1) | is_read;
}

bool RingReady() {
  if (State == RingState::kUntried) {
    bool ready = OpenRing(TheRing, kReadAtResults * kLookAheadEntries * kLookAheadWindows,
                          kLookAheadEntries * kLookAheadWindows);
    State = ready ? RingState::kReady : RingState::kUnavailable;
  }
  return State == RingState::kReady;
}

bool WantsTrailer(const EntryFacts& facts, const dirent64& entry) {
  return facts.regular && facts.size >= kTrailerSize && IsMp3Name(TextOf(entry.d_name));
}

// Gives up the ring: what is pending is left to the probe.
void GiveUpRing() {
  State = RingState::kUnavailable;
  for (LookAhead* ahead : Windows) {
    if (ahead == nullptr) continue;
    for (unsigned i = 0; i < ahead->count; ++i) {
      if (ahead->facts[i].trailer_size == kTrailerPending) ahead->facts[i].trailer_size = -1;
    }
    ahead->pending = 0;
  }
}

// Waits for at least one result and takes in all that have come.
void TakeResults() {
  if (!SubmitAndWait(TheRing, 1)) return GiveUpRing();
  uint64_t tag;
  int result;
  while (NextResult(TheRing, tag, result)) {
    LookAhead& ahead = *Windows[tag >> (kIndexBits + 1)];
    --ahead.pending;
    if ((tag & 1) == 0) continue;
    ahead.facts[(tag >> 1) & ((1u << kIndexBits) - 1)].trailer_size = result > 0 ? result : 0;
  }
}

}  // namespace

void StatEntry(int dir_fd, const char* name, bool is_link, EntryFacts& facts) {
  facts = EntryFacts{true, false, false, 0, -1, {}};
  struct stat status;
  if (fstatat(dir_fd, name, &status, 0) != 0) return;
  facts.is_dir_link = is_link && S_ISDIR(status.st_mode);
  facts.regular = S_ISREG(status.st_mode);
  facts.size = facts.regular ? static_cast<FileSize>(status.st_size) : 0;
}

void Settle(LookAhead& ahead) {
  while (ahead.pending > 0) TakeResults();
}

void AwaitTrailer(const EntryFacts& facts) {
  while (facts.trailer_size == kTrailerPending) TakeResults();
}

void LookAheadAt(LookAhead& ahead, unsigned window, int dir_fd, const char* buffer, size_t position,
                 size_t end) {
  Settle(ahead);
  ahead.count = ahead.taken = 0;
  bool ring = RingReady();
  Windows[window] = &ahead;
  while (position < end && ahead.count < kLookAheadEntries) {
    const dirent64& entry = *reinterpret_cast<const dirent64*>(buffer + position);
    position += entry.d_reclen;
    unsigned index = ahead.count++;
    EntryFacts& facts = ahead.facts[index];
    facts = EntryFacts{false, false, false, 0, -1, {}};
    if (entry.d_type == DT_DIR) WarmUpFolder(dir_fd, entry.d_name);
    if (entry.d_type != DT_REG && entry.d_type != DT_LNK) continue;
    StatEntry(dir_fd, entry.d_name, entry.d_type == DT_LNK, facts);
    if (ring && WantsTrailer(facts, entry)) {
      AskReadAt(TheRing, TagOf(window, index, true), TagOf(window, index, false), dir_fd,
                entry.d_name, window * kLookAheadEntries + index, facts.trailer, kTrailerSize,
                facts.size - kTrailerSize);
      facts.trailer_size = kTrailerPending;
      ahead.pending += kReadAtResults;
    }
  }
  ahead.end = position;
  if (ahead.pending > 0 && !SubmitAndWait(TheRing, 0)) GiveUpRing();
}

}  // namespace sys
