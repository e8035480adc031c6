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
// While this much lies ahead, no new folder is asked of the workers: the folders out then
// have the rest of kAheadBytes to be gathered in.
constexpr size_t kAskBelowBytes = kAheadBytes / 2;

// What a folder's record holds at most of what is read ahead of its files: this many bytes
// of what was read, and as many of the fields decoded from it.
constexpr size_t kReadAheadAFolder = 1u << 20;
constexpr size_t kReadAheadsAFolder = kReadAheadAFolder / sizeof(ReadAhead);
constexpr size_t kTagTextsAheadAFolder = kReadAheadAFolder;

}  // namespace sys
