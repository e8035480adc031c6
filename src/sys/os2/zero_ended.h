// Paths as the Dos calls take them: NUL-terminated, in a buffer of the longest path.
#pragma once

#include "sys/system.h"

namespace sys {

// `path` followed by `tail` and a NUL in `out`; false, and `out` empty, when that is
// longer than OS/2 takes: a path cut to fit would name another file.
bool ZeroEndedPath(Text path, Text tail, char (&out)[kPathCapacity]);

}  // namespace sys
