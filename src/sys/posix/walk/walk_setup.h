// The walk's beginning and end (BeginWalk and EndWalk of the seam): the source kept open
// (source_dir.h), then the walk's own gatherer, and the request queue where descriptors are
// free for it, sized by what is free.
#pragma once

#include "sys/posix/gather/gather.h"

namespace sys {

Gatherer& WalkGatherer();

// Before the process ends: the workers stopped and joined, nothing left in flight.
void StopGatheringAhead();

}  // namespace sys
