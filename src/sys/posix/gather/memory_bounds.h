// What the records of folders may hold in memory. Workers gather folders before the walk
// comes to them, and their records wait, complete, until the walk takes or drops them: all
// of them together are bounded, so that a walk held up (a stalled console, a slow probe)
// never lets the workers fill the memory. A record that would grow past a bound is not
// whole, and the walk gathers that folder itself. Within any one record, the walk's own too,
// what is read ahead of tagged files is bounded: past it the probe reads those files itself.
#pragma once

#include <stddef.h>

#include "sys/posix/records/folder_record.h"

namespace sys {

// All records gathered or being gathered by the workers and not yet taken by the walk.
constexpr size_t kAheadBytes = 2u << 20;
// No new folder is asked of the workers while half of that lies ahead, so that the folders
// out have the rest to be gathered in.
constexpr size_t kAskBelowBytes = kAheadBytes / 2;

// Files read ahead that a folder's record holds at most: 1 MiB of what was read.
constexpr size_t kReadAheadsAFolder = (1u << 20) / sizeof(ReadAhead);
// Of the fields read ahead of the files' tags, a folder's record holds 1 MiB.
constexpr size_t kTagTextsAheadAFolder = 1u << 20;

}  // namespace sys
