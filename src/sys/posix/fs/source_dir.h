// The source folder as the check before the index file opened it.
#pragma once

namespace sys {

// The descriptor CheckSourceDir opened, rewound for the walk to list from the start, and
// from then on the walk's; -1 with errno where there is none.
int TakeCheckedSource();

// The absolute path, without links, by which it was opened; null before.
const char* CheckedSourcePath();

}  // namespace sys
