// NUL-terminated copies of texts, for the system calls that want them.
#pragma once

#include "text/text.h"

// `text`, then `tail`, then a NUL in `out`; false, and `out` empty, when they do not fit:
// a path cut to fit would name another file.
template <size_t kCapacity>
bool CopyZeroEnded(Text text, Text tail, char (&out)[kCapacity]) {
  out[0] = 0;
  if (text.size >= kCapacity || tail.size >= kCapacity - text.size) return false;
  CopyBytes(out, text.data, text.size);
  CopyBytes(out + text.size, tail.data, tail.size);
  out[text.size + tail.size] = 0;
  return true;
}

template <size_t kCapacity>
bool CopyZeroEnded(Text text, char (&out)[kCapacity]) {
  return CopyZeroEnded(text, Text{"", 0}, out);
}
