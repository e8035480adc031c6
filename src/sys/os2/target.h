// OS/2, 32-bit console: types and limits of the OS/2 layer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sys/os2/os2_api.h"

// The file calls of this build count positions and lengths in 32 bits.
using FileSize = uint32_t;

namespace sys {

constexpr char kPathSeparator = '\\';
// The longest path OS/2 takes, its NUL included: a longer entry path is left out.
constexpr size_t kPathCapacity = CCHMAXPATH;
constexpr size_t kIndexBufferSize = 16 * 1024;

// One level of the walk: its own search handle, and the entry the search delivered last.
struct DirSearch {
  HDIR handle;
  bool open;  // the system holds the search until it is closed
  FILEFINDBUF3 found;
};

struct ProbeFile {
  HFILE handle;
  bool open;
};

// The root of an empty drive has no entry at all, not even "."; DosFindFirst then says
// ERROR_NO_MORE_FILES.
constexpr int kEmptyListingCodes[] = {18};

}  // namespace sys
