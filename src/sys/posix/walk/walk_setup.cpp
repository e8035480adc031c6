#include "sys/posix/walk/walk_setup.h"

#include "sys/posix/gather/queue.h"
#include "sys/posix/gather/walk_queue.h"
#include "sys/posix/walk/descriptor_budget.h"
#include "sys/posix/walk/descriptors.h"

namespace sys {

namespace {

Gatherer Own;
bool Ready;

}  // namespace

void SetUpWalk() {
  if (Ready) return;
  Ready = true;
  unsigned free = FreeDescriptors();
  bool rings = free >= kDescriptorsForRings;
  StartGatherer(Own, rings, false);
  if (!Own.has_ring) return;  // workers without a ring would only race the walk
  unsigned spare = free - kWalkDescriptors - kGathererDescriptors;
  QueueStart(spare / kWorkerDescriptors);
}

Gatherer& WalkGatherer() {
  return Own;
}

void StopGatheringAhead() {
  WalkQueueStop();
  if (Ready) StopGatherer(Own);
  Ready = false;
}

}  // namespace sys
