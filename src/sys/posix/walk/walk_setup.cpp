#include "sys/posix/walk/walk_setup.h"

#include "sys/posix/fs/source_dir.h"
#include "sys/posix/gather/queue.h"
#include "sys/posix/gather/walk_queue.h"
#include "sys/posix/walk/descriptor_budget.h"
#include "sys/posix/walk/descriptors.h"
#include "sys/system.h"

namespace sys {

namespace {

Gatherer Own;
bool Ready;

// Once the source is kept open.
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

}  // namespace

// The workers start with the walk, from the copy of the source's descriptor that stays open
// for the whole run; without one, every folder is opened from its parent, by the walk.
void BeginWalk() {
  if (KeepSource()) SetUpWalk();
}

void EndWalk() {
  StopGatheringAhead();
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
