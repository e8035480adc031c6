#include "tags/tagged_files.h"

// Only ASCII letters matter: every set spells its letters with bytes from 80h up, and none
// of them is a capital of an ASCII letter.
bool HasNameEnding(Text name, const char* ending) {
  size_t size = 0;
  while (ending[size] != 0) ++size;
  if (name.size < size) return false;
  const char* last = name.data + name.size - size;
  for (size_t i = 0; i < size; ++i) {
    bool letter = ending[i] >= 'a' && ending[i] <= 'z';
    if ((letter ? last[i] | 0x20 : last[i]) != ending[i]) return false;
  }
  return true;
}

bool IsMp3Name(Text name) {
  return HasNameEnding(name, "mp3");
}
