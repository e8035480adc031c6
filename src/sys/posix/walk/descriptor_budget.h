// How the process's descriptors are shared out. Once the source is open, the walk counts the
// descriptors still free (descriptors.h) and hands them out once (walk_setup.cpp): first its
// own, then its gatherer's ring and reads, and what is left to as many workers as it affords.
// With too few free for a ring, the walk stays alone and reads one file at a time. Where
// descriptors run out all the same (a caller's, the console's), the shallowest open level
// gives up its own and opens its folder again later (listing.h).
#pragma once

#include "sys/posix/gather/file_reads.h"
#include "sys/posix/gather/queue.h"

namespace sys {

// The deepest levels of the walk keep their folder open, so that a tree of any depth is
// walked with a fixed number of them. This many hold a music collection whole; a deeper
// tree opens a level again now and then.
constexpr unsigned kOpenLevels = 8;
// What the walk itself holds: its open levels, a probe's file, one to open a level again with.
constexpr unsigned kWalkDescriptors = kOpenLevels + 2;
// What a gatherer holds at most: its ring, one for each file in flight, and the file opened
// while it waits for a read slot (file_reads.h).
constexpr unsigned kGathererDescriptors = 2 + kFilesAtOnce;
// What a worker holds at most: its gatherer's, and the folders in its hand.
constexpr unsigned kWorkerDescriptors = kGathererDescriptors + kFoldersInHand;
// With fewer free than this, the walk stays alone and without a ring, and reads one file at
// a time.
constexpr unsigned kDescriptorsForRings = 160;

}  // namespace sys
