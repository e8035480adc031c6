// A NUL-terminated copy of a text, for the DOS services that want an ASCIZ path.
#pragma once

#include "sys/system.h"

namespace sys {

// False when the text does not fit: a cut path would name another file.
template <size_t kCapacity>
bool CopyZeroEnded(Text text, char (&out)[kCapacity]) {
  if (text.size >= kCapacity) return false;
  CopyBytes(out, text.data, text.size);
  out[text.size] = 0;
  return true;
}

}  // namespace sys
