// The source folder's descriptors, all owned here: the one the check before the index file
// opened, which becomes the one the walk lists the source from, and the copy that stays open
// for the whole run, which every folder below the source is opened from.
#pragma once

namespace sys {

// Once the index file exists: the descriptor CheckSourceDir opened is made ready for the
// walk to list the source from its start, and a copy of it is kept open until the process
// ends. False where there is no copy; the walk may still have its descriptor.
bool KeepSource();

// The descriptor the source's level of the walk lists it from, handed over once: -1 with
// errno where KeepSource could not make it ready.
int TakeSourceListing();

// The copy kept open, for the walk and the workers to open folders and files below the
// source from; -1 before KeepSource or where it failed, and every folder is opened from its
// parent.
int SourceDescriptor();

// The absolute path, without links, by which it was opened; null before.
const char* CheckedSourcePath();

}  // namespace sys
