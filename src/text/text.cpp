#include "text/text.h"

Text TextOf(const char* zero_ended) {
  size_t size = 0;
  while (zero_ended[size] != 0) ++size;
  return Text{zero_ended, size};
}

bool StartsWith(Text text, size_t at, Text prefix) {
  if (prefix.size == 0 || at > text.size || text.size - at < prefix.size) return false;
  for (size_t i = 0; i < prefix.size; ++i) {
    if (text.data[at + i] != prefix.data[i]) return false;
  }
  return true;
}

bool SameText(Text a, Text b) {
  return a.size == b.size && (a.size == 0 || StartsWith(a, 0, b));
}

// The compiler's own copy: a few moves where the count is known, the system's memcpy (or,
// without a library, src/sys/no_library's) otherwise, in place of a loop of single bytes.
void CopyBytes(char* to, const char* from, size_t count) {
  __builtin_memcpy(to, from, count);
}
