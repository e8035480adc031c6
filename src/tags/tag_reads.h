// How every tag reader asks for bytes and checks those it is given: from where it is, at
// most kTagReadSize of them, never past the file's end; and the one loop that feeds a
// reader the bytes it holds until it has as many as it wants.
#pragma once

#include <stddef.h>
#include <stdint.h>

// What one read asks for at most; the first finds most tags whole.
constexpr size_t kTagReadSize = 4096;

// The read from `at`, unless the reader is done.
inline bool AskBytes(bool done, uint64_t at, uint64_t end, uint64_t& offset, size_t& count) {
  if (done) return false;
  offset = at;
  count = end - at < kTagReadSize ? static_cast<size_t>(end - at) : kTagReadSize;
  return true;
}

// Whether the `got` bytes read at `offset` include the byte at `at`. Bytes that do not were
// either cut short by the file's end or read for another purpose; either way the reading
// can go no further.
inline bool HoldsByte(uint64_t at, uint64_t offset, size_t got) {
  return got > 0 && offset <= at && at - offset < got;
}

// Gives a reader the bytes read at `offset`, `got` of them, from its `at` on: each is held
// until the reader holds the `held_wanted` it asked for, which `take_held` then takes and
// says what comes next by the reader's `phase`, `held_wanted` and `at`. A reader passes
// bytes over by moving `at` on, and may move it back within the bytes given, as a reader of
// a footer does to the tag before it; one that hands its bytes on to a reader within it sets
// `held_wanted` to 0. Bytes that do not hold the one at `at` end the reading, and so does
// `at` reaching `end`.
template <typename Reader, typename TakeHeld>
void FeedHeld(Reader& r, uint64_t offset, const uint8_t* bytes, size_t got, TakeHeld take_held) {
  if (r.done) return;
  if (!HoldsByte(r.at, offset, got)) {
    r.done = true;
    return;
  }
  while (!r.done && r.held_wanted > 0 && r.at < r.end && HoldsByte(r.at, offset, got)) {
    if (r.held_size == sizeof r.held) {
      r.done = true;  // a reader that wants more than it can hold reads no further
      return;
    }
    r.held[r.held_size++] = bytes[r.at - offset];
    ++r.at;
    if (r.held_size == r.held_wanted) take_held(r);
  }
  if (r.at >= r.end) r.done = true;
}
