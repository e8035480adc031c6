// Worker threads that gather whole folders ahead of the walk, in the order the walk will
// reach them, nearest first. The walk takes each folder's record when it gets there, or
// gathers the folder itself when no worker has; it alone decides what the document shows.
#pragma once

#include "sys/posix/folder_record.h"

namespace sys {

// Starts the workers for the source open as `source_fd` (which stays the caller's), once,
// where the system lets us; without them every folder is the walk's own.
void StartGatheringAhead(int source_fd);

// The record of the folder the walk has opened as `fd`: the one a worker gathered for
// `node` when it is that same folder, otherwise the walk's own; null without memory. `node`
// is null for the source, and where no worker could know the folder.
FolderRecord* TakeRecord(FolderNode* node, int fd, bool is_source);

// The walk is done with the record, and with the folders of it that it did not walk.
void ReleaseRecord(FolderRecord* record);

// Before the process ends: the workers stopped and joined, nothing left in flight.
void StopGatheringAhead();

}  // namespace sys
