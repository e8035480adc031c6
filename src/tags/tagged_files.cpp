#include "tags/tagged_files.h"

// Only ASCII letters matter: every set spells its letters with bytes from 80h up, and none
// of them is a capital of an ASCII letter.
bool IsMp3Name(Text name) {
  if (name.size < 3) return false;
  const char* last = name.data + name.size - 3;
  return (last[0] | 0x20) == 'm' && (last[1] | 0x20) == 'p' && last[2] == '3';
}
