#include "sys/posix/walk/walk_setup.h"

#include "sys/posix/gather/queue.h"
#include "sys/posix/gather/walk_queue.h"
#include "sys/posix/walk/descriptor_budget.h"
#include "sys/posix/walk/descriptors.h"

namespace sys {

namespace {

int Source = -1;
Gatherer Own;
bool Ready;

}  // namespace

void SetUpWalk(int source_fd) {
  if (Ready) return;
  Ready = true;
  Source = source_fd;
  unsigned free = FreeDescriptors();
  bool rings = free >= kDescriptorsForRings;
  StartGatherer(Own, rings);
  if (!Own.has_ring) return;  // workers without a ring would only race the walk
  unsigned spare = free - kWalkDescriptors - kGathererDescriptors;
  QueueStart(source_fd, spare / kWorkerDescriptors);
}

int SourceDescriptor() {
  return Source;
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
