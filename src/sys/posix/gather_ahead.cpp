// The folders known and not yet gathered wait in one list in the order the walk will reach
// them: a gathered folder's subfolders take its place there. Workers take the first waiting
// one; a worker reaches its folder by a path from a copy of the source descriptor that the
// workers alone own, one component at a time and never through a link, so that it reads
// nothing outside the source whatever happens to the tree. The walk opens every folder
// itself and takes a worker's record only when it is the same folder.
#include "sys/posix/gather_ahead.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "sys/posix/gather.h"
#include "sys/posix/order_entries.h"
#include "text/text.h"

namespace sys {

namespace {

constexpr unsigned kMostWorkers = 16;
// Enough folders in flight for a cold disk, even on one processor.
constexpr unsigned kFewestWorkers = 4;
// Records ahead of the walk: workers take no new folder beyond the first bound and give up
// the one they are gathering beyond the second, leaving it to the walk.
constexpr size_t kTakeBelowBytes = 512 << 10;
constexpr size_t kAheadBytes = 2 << 20;
// Workers held back by the first bound start again once the walk has taken this much of
// what lies ahead: all at once, rather than one wake-up for every record taken.
constexpr size_t kWakeBelowBytes = kTakeBelowBytes / 2;
// Each thread's own pool of memory would keep room for records of its own; a few pools
// shared keep the run's memory small and cost the workers no time.
constexpr int kMemoryPools = 4;
// Below this descriptor limit the workers would take those the walk needs.
constexpr rlim_t kDescriptorsForWorkers = 256;
// Read only by this layer, for the tests that compare worker counts; not an option.
const char kWorkersVariable[] = "TOLVANE_GATHER_WORKERS";

enum class NodeState : uint8_t { kWaiting, kGathering, kDone, kTaken, kOrphan };

}  // namespace

struct FolderNode {
  FolderNode* prev;  // in the waiting list, while waiting or being gathered
  FolderNode* next;
  NodeState state;
  bool walk_only;        // given up by a worker
  FolderRecord* record;  // once done
  size_t path_size;      // below the source, without a separator at either end
  char path[1];
};

namespace {

struct Charge {
  size_t charged;  // of the bound ahead, so far
};

// A worker keeps a few folders in hand, so that the trailers of one are read while it
// lists the next.
constexpr unsigned kFoldersInHand = 4;

struct InHand {
  FolderNode* node;
  FolderRecord* record;
  int fd;
  bool complete;
  Charge charge;
};

struct Worker {
  Gatherer gatherer;
  InHand folders[kFoldersInHand];
  unsigned count;
};

pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t WorkArrived = PTHREAD_COND_INITIALIZER;
pthread_cond_t FolderDone = PTHREAD_COND_INITIALIZER;
FolderNode* Head;  // under Lock, as are the nodes' states and lists
size_t AheadBytes;
bool Stopping;
unsigned IdleWorkers;
bool HeldBack;                 // some idle workers wait for room ahead, not for folders
const FolderNode* WalkAwaits;  // the node the walk waits for, if any

bool Started;
unsigned WorkerCount;
int WorkersSource = -1;
pthread_t Threads[kMostWorkers];
Worker Workers[kMostWorkers];
Gatherer WalkGatherer;
bool WalkGathererReady;

unsigned WorkersWanted() {
  const char* given = getenv(kWorkersVariable);
  if (given != nullptr) {
    unsigned count = static_cast<unsigned>(atoi(given));
    return count < kMostWorkers ? count : kMostWorkers;
  }
  cpu_set_t processors;
  unsigned count = 1;
  if (sched_getaffinity(0, sizeof processors, &processors) == 0) {
    count = static_cast<unsigned>(CPU_COUNT(&processors));
  }
  if (count < kFewestWorkers) count = kFewestWorkers;
  return count < kMostWorkers ? count : kMostWorkers;
}

bool DescriptorsToSpare() {
  struct rlimit descriptors;
  return getrlimit(RLIMIT_NOFILE, &descriptors) == 0 &&
         descriptors.rlim_cur >= kDescriptorsForWorkers;
}

// Wakes as many idle workers as there are new folders; a broadcast would wake them all for
// every folder and have them fight over the lock.
void WakeWorkers(unsigned folders) {
  if (HeldBack) return;
  for (unsigned i = 0; i < folders && i < IdleWorkers; ++i) pthread_cond_signal(&WorkArrived);
}

// After the walk took or dropped a record ahead of it.
void MadeRoom() {
  if (HeldBack && AheadBytes < kWakeBelowBytes) {
    HeldBack = false;
    pthread_cond_broadcast(&WorkArrived);
  }
}

void Unlink(FolderNode* node) {
  if (node->prev != nullptr) node->prev->next = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  if (Head == node) Head = node->next;
  node->prev = node->next = nullptr;
}

// Puts the record's subfolders into the list after `after`, or first when it is null.
void InsertNodes(const FolderRecord& record, FolderNode* after) {
  FolderNode* next = after != nullptr ? after->next : Head;
  FolderNode* prev = after;
  unsigned inserted = 0;
  for (size_t i = 0; i < record.node_count; ++i) {
    FolderNode* node = record.nodes[i];
    if (node == nullptr) continue;
    ++inserted;
    node->prev = prev;
    if (prev != nullptr) {
      prev->next = node;
    } else {
      Head = node;
    }
    prev = node;
  }
  if (prev != after) {
    prev->next = next;
    if (next != nullptr) next->prev = prev;
  }
  WakeWorkers(inserted);
}

void FreeNodes(FolderRecord& record);

void FreeRecord(FolderRecord* record) {
  FreeRecordMemory(*record);
  free(record);
}

// A folder the walk will not take from the list: whatever was gathered of it goes.
void Cancel(FolderNode* node) {
  switch (node->state) {
    case NodeState::kWaiting:
      Unlink(node);
      break;
    case NodeState::kGathering:
      node->state = NodeState::kOrphan;  // its worker frees it
      return;
    case NodeState::kDone:
      AheadBytes -= node->record->bytes;
      MadeRoom();
      FreeNodes(*node->record);
      FreeRecord(node->record);
      break;
    default:
      break;
  }
  free(node);
}

void FreeNodes(FolderRecord& record) {
  for (size_t i = 0; i < record.node_count; ++i) {
    if (record.nodes[i] != nullptr) Cancel(record.nodes[i]);
  }
  record.node_count = 0;
}

// A node for each subfolder of `record`, whose folder lies at `path` below the source; no
// node where the memory is not there, and the walk gathers that folder itself.
void MakeNodes(FolderRecord& record, const char* path, size_t path_size) {
  size_t folders = 0;
  for (size_t i = 0; i < record.count; ++i) {
    if (record.entries[i].kind == EntryKind::kFolder) ++folders;
  }
  if (folders == 0) return;
  record.nodes = static_cast<FolderNode**>(malloc(folders * sizeof(FolderNode*)));
  if (record.nodes == nullptr) return;
  record.bytes += folders * sizeof(FolderNode*);
  for (size_t i = 0; i < record.count; ++i) {
    EntryRecord& entry = record.entries[i];
    if (entry.kind != EntryKind::kFolder) continue;
    size_t size = path_size + (path_size > 0) + entry.name_size;
    FolderNode* node = static_cast<FolderNode*>(malloc(sizeof(FolderNode) + size));
    entry.extra = static_cast<uint32_t>(record.node_count);
    record.nodes[record.node_count++] = node;
    if (node == nullptr) continue;
    *node = FolderNode{nullptr, nullptr, NodeState::kWaiting, false, nullptr, size, {0}};
    CopyBytes(node->path, path, path_size);
    if (path_size > 0) node->path[path_size] = '/';
    CopyBytes(node->path + size - entry.name_size, NameOf(record, entry), entry.name_size + 1u);
    record.bytes += sizeof(FolderNode) + size;
  }
}

// Opens the folder at `path` below the source, never through a link nor out of the source:
// in one call where the system resolves a path that way, else one name at a time.
int OpenBelowSource(char* path) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  int fd = static_cast<int>(syscall(SYS_openat2, WorkersSource, path, &how, sizeof how));
  if (fd >= 0 || (errno != ENOSYS && errno != ENAMETOOLONG)) return fd;
  fd = dup(WorkersSource);
  for (char* name = path; fd >= 0;) {
    char* end = name;
    while (*end != 0 && *end != '/') ++end;
    char separator = *end;
    *end = 0;
    int next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    *end = separator;
    close(fd);
    fd = next;
    if (separator == 0) break;
    name = end + 1;
  }
  return fd;
}

// Counts the record's growth against the bound ahead of the walk, now and then: the record
// is counted whole when it is handed over.
constexpr size_t kChargeStep = 64 * 1024;
bool KeepGathering(void* context, const FolderRecord& record) {
  Charge& charge = *static_cast<Charge*>(context);
  if (record.bytes - charge.charged < kChargeStep)
    return !__atomic_load_n(&Stopping, __ATOMIC_RELAXED);
  pthread_mutex_lock(&Lock);
  AheadBytes += record.bytes - charge.charged;
  charge.charged = record.bytes;
  bool going = !Stopping && AheadBytes <= kAheadBytes;
  pthread_mutex_unlock(&Lock);
  return going;
}

FolderNode* FirstWaiting() {
  if (AheadBytes >= kTakeBelowBytes) {
    HeldBack = true;
    return nullptr;
  }
  for (FolderNode* node = Head; node != nullptr; node = node->next) {
    if (node->state == NodeState::kWaiting && !node->walk_only) return node;
  }
  return nullptr;
}

// The nearest folder no one has taken; null when there is none and `wait` is false, or
// when the run ends.
FolderNode* NextFolder(bool wait) {
  pthread_mutex_lock(&Lock);
  FolderNode* node = nullptr;
  while (!Stopping && (node = FirstWaiting()) == nullptr && wait) {
    ++IdleWorkers;
    pthread_cond_wait(&WorkArrived, &Lock);
    --IdleWorkers;
  }
  if (node != nullptr) node->state = NodeState::kGathering;
  pthread_mutex_unlock(&Lock);
  return node;
}

// A folder a worker does not gather after all: the walk does, if it still wants it.
void GiveBackLocked(FolderNode* node) {
  if (node->state == NodeState::kOrphan) {
    Unlink(node);
    free(node);
    return;
  }
  node->walk_only = true;
  node->state = NodeState::kWaiting;
  if (WalkAwaits == node) pthread_cond_signal(&FolderDone);
}

void GiveBack(FolderNode* node) {
  pthread_mutex_lock(&Lock);
  GiveBackLocked(node);
  pthread_mutex_unlock(&Lock);
}

// Hands the record over, or gives the folder back to the walk.
void Finish(FolderNode* node, FolderRecord* record, bool complete, size_t charged) {
  pthread_mutex_lock(&Lock);
  if (node->state == NodeState::kOrphan || !complete) {
    AheadBytes -= charged;
    FreeNodes(*record);
    FreeRecord(record);
    GiveBackLocked(node);
  } else {
    AheadBytes += record->bytes - charged;
    node->state = NodeState::kDone;
    node->record = record;
    InsertNodes(*record, node);
    Unlink(node);
    if (WalkAwaits == node) pthread_cond_signal(&FolderDone);
  }
  pthread_mutex_unlock(&Lock);
}

void StartFolder(Worker& worker, FolderNode* node) {
  FolderRecord* record = static_cast<FolderRecord*>(calloc(1, sizeof(FolderRecord)));
  if (record == nullptr) return GiveBack(node);
  InHand& folder = worker.folders[worker.count++];
  folder = InHand{node, record, OpenBelowSource(node->path), true, Charge{0}};
  if (folder.fd < 0) {
    record->status = errno;  // the walk opens it itself and finds out
  } else {
    folder.complete =
        ListFolder(worker.gatherer, folder.fd, *record, KeepGathering, &folder.charge);
  }
}

// Hands over the folders whose trailers are all in.
void FinishReady(Worker& worker) {
  for (unsigned i = 0; i < worker.count;) {
    InHand& folder = worker.folders[i];
    if (folder.record->trailers_out > 0) {
      ++i;
      continue;
    }
    if (folder.fd >= 0) close(folder.fd);
    if (folder.complete) {
      OrderEntries(*folder.record);
      ShrinkRecord(*folder.record);
      MakeNodes(*folder.record, folder.node->path, folder.node->path_size);
    }
    Finish(folder.node, folder.record, folder.complete, folder.charge.charged);
    folder = worker.folders[--worker.count];
  }
}

void* Work(void* state) {
  Worker& worker = *static_cast<Worker*>(state);
  Gatherer& gatherer = worker.gatherer;
  StartGatherer(gatherer, true);
  for (;;) {
    FinishReady(worker);
    if (worker.count < kFoldersInHand) {
      FolderNode* node = NextFolder(worker.count == 0);
      if (node != nullptr) {
        StartFolder(worker, node);
        continue;
      }
      if (worker.count == 0) break;  // the run ends
    }
    TakeTrailers(gatherer, true);
  }
  StopGatherer(gatherer);
  return nullptr;
}

// Workers without a ring would only race the walk for the same calls.
void StartWorkers(int source_fd) {
  if (!WalkGatherer.has_ring || !DescriptorsToSpare()) return;
  WorkersSource = fcntl(source_fd, F_DUPFD_CLOEXEC, 0);
  if (WorkersSource < 0) return;
  mallopt(M_ARENA_MAX, kMemoryPools);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  unsigned wanted = WorkersWanted();
  while (WorkerCount < wanted &&
         pthread_create(&Threads[WorkerCount], &attributes, Work, &Workers[WorkerCount]) == 0) {
    ++WorkerCount;
  }
  pthread_attr_destroy(&attributes);
}

FolderRecord* GatherOwn(FolderNode* node, int fd, bool is_source) {
  FolderRecord* record = static_cast<FolderRecord*>(calloc(1, sizeof(FolderRecord)));
  if (record == nullptr) return nullptr;
  GatherFolder(WalkGatherer, fd, *record);
  OrderEntries(*record);
  if (WorkerCount > 0 && (node != nullptr || is_source)) {
    MakeNodes(*record, node != nullptr ? node->path : "", node != nullptr ? node->path_size : 0);
    pthread_mutex_lock(&Lock);
    InsertNodes(*record, nullptr);  // nearest of all: the walk is there now
    pthread_mutex_unlock(&Lock);
  }
  return record;
}

// Waits for the worker on `node`, if any; gives its record when it has one.
FolderRecord* TakeGathered(FolderNode* node) {
  pthread_mutex_lock(&Lock);
  while (node->state == NodeState::kGathering) {
    WalkAwaits = node;
    pthread_cond_wait(&FolderDone, &Lock);
  }
  WalkAwaits = nullptr;
  FolderRecord* record = nullptr;
  if (node->state == NodeState::kDone) {
    record = node->record;
    AheadBytes -= record->bytes;
    MadeRoom();
  } else {
    Unlink(node);
  }
  node->state = NodeState::kTaken;
  pthread_mutex_unlock(&Lock);
  return record;
}

// The walk's own gatherer, with a ring where descriptors are not short.
void ReadyWalkGatherer() {
  if (WalkGathererReady) return;
  StartGatherer(WalkGatherer, DescriptorsToSpare());
  WalkGathererReady = true;
}

}  // namespace

void StartGatheringAhead(int source_fd) {
  if (Started) return;
  Started = true;
  ReadyWalkGatherer();
  StartWorkers(source_fd);
}

FolderRecord* TakeRecord(FolderNode* node, int fd, bool is_source) {
  ReadyWalkGatherer();
  FolderRecord* record = node != nullptr && WorkerCount > 0 ? TakeGathered(node) : nullptr;
  if (record != nullptr) {
    struct stat status;
    if (fstat(fd, &status) == 0 && status.st_dev == record->device &&
        status.st_ino == record->inode) {
      return record;
    }
    ReleaseRecord(record);  // the tree changed since the worker was there
  }
  return GatherOwn(node, fd, is_source);
}

void ReleaseRecord(FolderRecord* record) {
  if (record == nullptr) return;
  if (record->node_count > 0) {
    pthread_mutex_lock(&Lock);
    FreeNodes(*record);
    pthread_mutex_unlock(&Lock);
  }
  FreeRecord(record);
}

void StopGatheringAhead() {
  pthread_mutex_lock(&Lock);
  __atomic_store_n(&Stopping, true, __ATOMIC_RELAXED);
  pthread_cond_broadcast(&WorkArrived);
  pthread_mutex_unlock(&Lock);
  for (unsigned i = 0; i < WorkerCount; ++i) pthread_join(Threads[i], nullptr);
  WorkerCount = 0;
  if (WorkersSource >= 0) close(WorkersSource);
  WorkersSource = -1;
  if (WalkGathererReady) StopGatherer(WalkGatherer);
  WalkGathererReady = false;
}

}  // namespace sys
