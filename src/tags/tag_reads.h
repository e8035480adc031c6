// How every tag reader asks for bytes and checks those it is given: from where it is, at
// most kTagReadSize of them, never past the file's end.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/id3v2.h"

// The read from `at`, unless the reader is done.
inline bool AskBytes(bool done, uint64_t at, uint64_t end, uint64_t& offset, size_t& count) {
  if (done) return false;
  offset = at;
  count = end - at < kTagReadSize ? static_cast<size_t>(end - at) : kTagReadSize;
  return true;
}

// Whether the bytes read at `offset`, `got` of them, hold the one at `at`. Bytes that do not
// were read short where the file ends, or for another purpose: either way the reading can
// go no further.
inline bool HoldsByte(uint64_t at, uint64_t offset, size_t got) {
  return got > 0 && offset <= at && at - offset < got;
}
