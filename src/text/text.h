// Views of bytes held elsewhere: arguments, names and paths. A name or path may be
// longer than a Str255 on some systems, and the document writes it whole.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Text {
  const char* data;
  size_t size;
};

Text TextOf(const char* zero_ended);
bool SameText(Text a, Text b);
bool StartsWith(Text text, size_t at, Text prefix);
void CopyBytes(char* to, const char* from, size_t count);  // the two never overlap
