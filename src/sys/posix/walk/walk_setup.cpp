#include "sys/posix/walk/walk_setup.h"

#include <sched.h>
#include <stdlib.h>

#include "sys/posix/gather/queue.h"
#include "sys/posix/gather/walk_queue.h"
#include "sys/posix/walk/descriptors.h"

namespace sys {

namespace {

// Workers started at first: one a processor, within these bounds. More come where the file
// system keeps them waiting (queue.h).
constexpr unsigned kMostAtFirst = 16;
constexpr unsigned kFewestWorkers = 4;
// What the walk itself holds: its open levels, a probe, one to reopen a level with.
constexpr unsigned kWalkDescriptors = 8 + 2;
// Below this many free descriptors the walk stays alone and without a ring, as one by one.
constexpr unsigned kDescriptorsForRings = 160;
// Read only by this layer, for the tests that compare worker counts; not an option.
const char kWorkersVariable[] = "TOLVANE_GATHER_WORKERS";

int Source = -1;
Gatherer Own;
bool Ready;

// How many workers to start, and whether that count is given and never grows.
unsigned WorkersWanted(bool& given_count) {
  const char* given = getenv(kWorkersVariable);
  given_count = given != nullptr;
  if (given_count) {
    unsigned count = static_cast<unsigned>(atoi(given));
    return count < kMostWorkers ? count : kMostWorkers;
  }
  cpu_set_t processors;
  unsigned count = 1;
  if (sched_getaffinity(0, sizeof processors, &processors) == 0) {
    count = static_cast<unsigned>(CPU_COUNT(&processors));
  }
  if (count < kFewestWorkers) count = kFewestWorkers;
  return count < kMostAtFirst ? count : kMostAtFirst;
}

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
  bool given_count;
  unsigned workers = WorkersWanted(given_count);
  unsigned affordable = spare / QueueDescriptorsAWorker();
  if (workers > affordable) workers = affordable;
  QueueStart(source_fd, workers, given_count ? workers : affordable);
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
