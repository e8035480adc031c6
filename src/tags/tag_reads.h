// How every tag reader asks for bytes and checks the bytes it is given. It asks from where
// it is, for at most kId3v2ReadSize bytes, never past the file's end.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/id3v2.h"

// The read from `at`, unless the reader is done.
inline bool AskBytes(bool done, uint64_t at, uint64_t end, uint64_t& offset, size_t& count) {
  if (done) return false;
  offset = at;
  count = end - at < kId3v2ReadSize ? static_cast<size_t>(end - at) : kId3v2ReadSize;
  return true;
}

// Whether the `got` bytes read at `offset` include the byte at `at`. Bytes that do not were
// either cut short by the file's end or read for another purpose; either way the reading
// can go no further.
inline bool HoldsByte(uint64_t at, uint64_t offset, size_t got) {
  return got > 0 && offset <= at && at - offset < got;
}
