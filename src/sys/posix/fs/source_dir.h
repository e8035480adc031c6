// The source folder as the check before the index file opened it, and the one descriptor of
// it that stays open for the whole run, which every folder below it is opened from.
#pragma once

namespace sys {

// The descriptor CheckSourceDir opened, rewound for the walk to list from the start, and
// from then on the walk's; -1 with errno where there is none.
int TakeCheckedSource();

// Keeps the source open as a copy of `fd`, the descriptor TakeCheckedSource gave, until the
// process ends; false where no descriptor is free for it.
bool KeepSource(int fd);
// The source kept open, for the walk and the workers to open folders and files below it
// from; -1 before KeepSource or where it failed, and every folder is opened from its parent.
int SourceDescriptor();

// The absolute path, without links, by which it was opened; null before.
const char* CheckedSourcePath();

}  // namespace sys
