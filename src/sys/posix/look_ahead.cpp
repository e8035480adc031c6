// The look-ahead: the size of every file of the window from fstatat, and for each MP3 file
// long enough a chain of open, read of the trailer and close on a direct descriptor of one
// io_uring, all of the window's chains sent together. A warm cache serves them within the
// one call that sends them; a cold disk reads the trailers at once rather than one after
// another. Where the system has no io_uring the trailers are left to the probe.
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

bool RingReady() {
  if (State == RingState::kUntried) {
    bool ready = OpenRing(TheRing, kReadAtResults * kLookAheadEntries, kLookAheadEntries);
    State = ready ? RingState::kReady : RingState::kUnavailable;
  }
  return State == RingState::kReady;
}

bool WantsTrailer(const EntryFacts& facts, const dirent64& entry) {
  return facts.regular && facts.size >= kTrailerSize && IsMp3Name(TextOf(entry.d_name));
}

// Waits for every request of the window; false when the ring fails, and the trailers
// it did not read are left to the probe.
bool AwaitTrailers(LookAhead& ahead, unsigned outstanding) {
  while (outstanding > 0) {
    if (!SubmitAndWait(TheRing, 1)) return false;
    uint64_t tag;
    int result;
    while (NextResult(TheRing, tag, result)) {
      --outstanding;
      if (tag != kUntagged) ahead.facts[tag].trailer_size = result > 0 ? result : 0;
    }
  }
  return true;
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

void LookAheadAt(LookAhead& ahead, int dir_fd, const char* buffer, size_t position, size_t end) {
  ahead.count = ahead.taken = 0;
  unsigned outstanding = 0;
  bool ring = RingReady();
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
      AskReadAt(TheRing, index, dir_fd, entry.d_name, index, facts.trailer, kTrailerSize,
                facts.size - kTrailerSize);
      outstanding += kReadAtResults;
    }
  }
  ahead.end = position;
  if (outstanding > 0 && !AwaitTrailers(ahead, outstanding)) {
    State = RingState::kUnavailable;
    for (unsigned i = 0; i < ahead.count; ++i) ahead.facts[i].trailer_size = -1;
  }
}

}  // namespace sys
