// The walk's side of the request queue, on the walk's thread alone and without a lock: the
// folders known and not yet walked, in the order the walk will reach them; requests for
// the nearest of them, within the bounds; the answers taken in as they come; a folder the
// walk no longer wants dropped, and its answer freed when it arrives.
#pragma once

#include "sys/posix/records/folder_record.h"

namespace sys {

// Where the queue is running: from now on, the folders of `source_record` (the source's
// own, which has its nodes) are asked for ahead of the walk.
void WalkQueueStart(FolderRecord& source_record);
bool WalkQueueActive();

// The walk enters `node`'s folder: the record a worker gathered for it, once it has come;
// null when no worker has it whole, and the walk gathers the folder itself.
FolderRecord* WalkQueueTake(FolderNode& node);

// The walk gathered `node`'s folder itself into `record`, which has its nodes: its
// subfolders are the nearest of all.
void WalkQueueAdd(FolderNode& node, FolderRecord& record);

// The walk is done with `record`: the subfolders it did not walk are dropped, with what
// was gathered below them. The record itself stays the caller's.
void WalkQueueRelease(FolderRecord& record);

// The node of the folder entry `entry` of `record`, or null where it has none.
FolderNode* NodeOfEntry(FolderRecord& record, const EntryRecord& entry);

// Ends the queue: the workers stopped, every record ahead freed.
void WalkQueueStop();

}  // namespace sys
