// What the walk is given once it has opened the source: its own gatherer, and the request
// queue where descriptors are free for it, sized by what is free.
#pragma once

#include "sys/posix/gather/gather.h"

namespace sys {

// The source stays open as `source_fd` for the whole run: every folder below it is opened
// from there.
void SetUpWalk(int source_fd);
int SourceDescriptor();  // -1 before SetUpWalk
Gatherer& WalkGatherer();

// Before the process ends: the workers stopped and joined, nothing left in flight.
void StopGatheringAhead();

}  // namespace sys
