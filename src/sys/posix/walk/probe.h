// The probe's own reads on Linux, for the tags at a file's start: from the file itself,
// opened where the workers read only its trailer ahead.
#pragma once

#include "sys/system.h"

namespace sys {

// Up to `count` bytes at `offset`; 0 where the file cannot be read (and then it is named).
size_t ReadProbeAt(ProbeFile& file, FileSize offset, char* buffer, size_t count);

}  // namespace sys
