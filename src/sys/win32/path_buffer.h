// A path for the ANSI services: its bytes and a NUL in kMaxPath bytes.
#pragma once

#include "target.h"
#include "text/text.h"

namespace sys {

struct PathBuffer {
  char chars[win32::kMaxPath];
};

// `path` followed by `tail`, or false when they do not fit. A path that does not fit is
// refused, never cut: a cut path would name another file.
bool MakePath(PathBuffer& buffer, Text path, Text tail = Text{"", 0});

}  // namespace sys
