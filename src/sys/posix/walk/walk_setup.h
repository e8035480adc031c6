// What the walk is given once it has opened the source: its own gatherer, and the request
// queue where descriptors are free for it, sized by what is free.
#pragma once

#include "sys/posix/gather/gather.h"

namespace sys {

// Once the source is kept open (source_dir.h).
void SetUpWalk();
Gatherer& WalkGatherer();

// Before the process ends: the workers stopped and joined, nothing left in flight.
void StopGatheringAhead();

}  // namespace sys
