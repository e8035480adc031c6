// Map of this file: the state the threads share (Shared, under its one lock), the request
// list the workers take from and the answer list the walk takes from; then the workers: each
// keeps a few folders in hand (InHand), so that one folder's trailers are read while it
// lists the next, and hands each over as one answer.
//
// Who touches what:
// - Shared, under Shared.lock: the request and answer lists, ahead_bytes, idle_workers,
//   worker_wanted, walk_waits and stopping. Workers wait on work_arrived, the walk on
//   answered. Once QueueStop has joined the workers, the walk takes the lists without it.
// - A Worker: its own thread's (gatherer, folders in hand, window counts), but for `thread`,
//   which the walk's thread writes when it starts the worker and reads when it joins it.
// - WorkerCount and MostWorkers: the walk's thread alone, which starts and joins workers.
// - A request: the walk's until QueueAsk; then the one worker's that takes it (NextRequest);
//   the walk's again once it is on the answer list. Its `asker` is only ever the walk's.
// - Set before any worker starts and only read after: the source's descriptor
//   (fs/source_dir.h), the allocator's settings (QueueStart), the new page's name
//   (page/new_page.h).
#include "sys/posix/gather/queue.h"

#include <errno.h>
#include <linux/close_range.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include "sys/posix/fs/open_file.h"
#include "sys/posix/fs/source_dir.h"
#include "sys/posix/gather/gather.h"
#include "sys/posix/gather/memory_bounds.h"
#include "sys/posix/interruptions.h"
#include "sys/posix/records/order_entries.h"
#include "text/text.h"

namespace sys {

namespace {

// Over each window of this many folders, a worker that had to wait for the file system about
// once a folder asks for another worker. So requests keep a share or a cold disk busy
// however few processors there are, and a warm tree, whose listings and reads never wait,
// starts none, however busy the machine.
constexpr unsigned kFoldersAWindow = 8;
// Each thread's own pool of memory would keep room for records of its own; a few pools
// shared keep the run's memory small and cost the workers no time.
constexpr int kMemoryPools = 4;
constexpr size_t kWorkerStack = 256 * 1024;
// Read only by this layer, for the tests that compare worker counts; not an option.
const char kWorkersVariable[] = "TOLVANE_GATHER_WORKERS";

struct List {
  QueueRequest* first;
  QueueRequest* last;
};

void Append(List& list, QueueRequest* first) {
  while (first != nullptr) {
    QueueRequest* next = first->next;
    first->next = nullptr;
    if (list.last != nullptr) {
      list.last->next = first;
    } else {
      list.first = first;
    }
    list.last = first;
    first = next;
  }
}

// Everything the threads share, and the lock it is read and written under.
struct SharedState {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t work_arrived = PTHREAD_COND_INITIALIZER;
  pthread_cond_t answered = PTHREAD_COND_INITIALIZER;
  List requests{};
  List answers{};
  size_t ahead_bytes = 0;
  unsigned idle_workers = 0;
  bool worker_wanted = false;
  bool walk_waits = false;
  bool stopping = false;
};

SharedState Shared;

struct InHand {
  QueueRequest* request;
  FolderRecord* record;
  int fd;
};

struct Worker {
  pthread_t thread;
  Gatherer gatherer;
  InHand folders[kFoldersInHand];
  unsigned count;
  unsigned window_folders;
  uint64_t window_waits;  // the times the file system kept the worker waiting, in those folders
  uint64_t waits_noted;   // of its gatherer's, those counted so far
};

Worker Workers[kMostWorkers];
unsigned WorkerCount;  // the walk's own: only its thread starts and stops workers
unsigned MostWorkers;

// The bound ahead, checked before a record grows.
bool RoomAhead(void*, size_t bytes) {
  pthread_mutex_lock(&Shared.lock);
  bool room = !Shared.stopping && Shared.ahead_bytes + bytes <= kAheadBytes;
  if (room) Shared.ahead_bytes += bytes;
  pthread_mutex_unlock(&Shared.lock);
  return room;
}

void GiveBackLocked(size_t bytes) {
  Shared.ahead_bytes -= bytes;
}

// The nearest request, or null when none is waiting and `wait` is false, or at the end.
QueueRequest* NextRequest(bool wait) {
  pthread_mutex_lock(&Shared.lock);
  while (!Shared.stopping && Shared.requests.first == nullptr && wait) {
    ++Shared.idle_workers;
    pthread_cond_wait(&Shared.work_arrived, &Shared.lock);
    --Shared.idle_workers;
  }
  QueueRequest* request = Shared.stopping ? nullptr : Shared.requests.first;
  if (request != nullptr) {
    Shared.requests.first = request->next;
    if (Shared.requests.first == nullptr) Shared.requests.last = nullptr;
    request->next = nullptr;
  }
  pthread_mutex_unlock(&Shared.lock);
  return request;
}

void Answer(QueueRequest* request) {
  pthread_mutex_lock(&Shared.lock);
  Append(Shared.answers, request);
  if (Shared.walk_waits) pthread_cond_signal(&Shared.answered);
  pthread_mutex_unlock(&Shared.lock);
}

void StartFolder(Worker& worker, QueueRequest* request) {
  InHand& folder = worker.folders[worker.count++];
  folder = InHand{request, NewRecord(request->path_size, RoomAhead, nullptr), -1};
  if (folder.record == nullptr) return;
  folder.fd = OpenFolderToGather(worker.gatherer, SourceDescriptor(), request->path);
  if (folder.fd < 0) {
    folder.record->status = errno;
    return;
  }
  ListFolder(worker.gatherer, folder.fd, *folder.record);
}

// The folder's answer: its record put in order for the walk, or dropped when it is not whole.
void PrepareAnswer(InHand& folder) {
  FolderRecord* record = folder.record;
  QueueRequest& request = *folder.request;
  request.status = record != nullptr ? record->status : ENOMEM;
  if (record != nullptr && record->status == 0) {
    OrderEntries(*record);
    size_t before = record->bytes;
    ShrinkRecord(*record);
    size_t shrunk = before - record->bytes;
    if (AddNodes(*record)) {
      record->room = nullptr;
      pthread_mutex_lock(&Shared.lock);
      GiveBackLocked(shrunk + record->room_left);
      pthread_mutex_unlock(&Shared.lock);
      request.record = record;
      return;
    }
    request.status = record->status != 0 ? record->status : ENOMEM;
  }
  if (record != nullptr) {
    pthread_mutex_lock(&Shared.lock);
    GiveBackLocked(record->bytes + record->room_left);
    pthread_mutex_unlock(&Shared.lock);
    FreeRecord(record);
  }
  request.record = nullptr;
}

// Hands over the folders whose trailers are all in.
void AnswerReady(Worker& worker) {
  for (unsigned i = 0; i < worker.count;) {
    InHand& folder = worker.folders[i];
    if (folder.record != nullptr && folder.record->read_aheads_out > 0) {
      ++i;
      continue;
    }
    if (folder.fd >= 0) close(folder.fd);
    PrepareAnswer(folder);
    Answer(folder.request);
    folder = worker.folders[--worker.count];
  }
}

// The worker takes a table of descriptors of its own, so that its opens and closes (one for
// every folder and tagged file) never wait in the kernel for another thread's. It keeps the
// source's and the standard ones, to which a report of the sanitizers goes.
void OwnDescriptors() {
#ifdef __SANITIZE_THREAD__
  return;  // ThreadSanitizer takes a descriptor's number for one file in every thread
#endif
  if (unshare(CLONE_FILES) != 0) return;  // shared as before: the budget counts them
  constexpr unsigned kFirstOwn = 3;
  unsigned source = static_cast<unsigned>(SourceDescriptor());
  if (source > kFirstOwn) close_range(kFirstOwn, source - 1, 0);
  close_range(source + 1 > kFirstOwn ? source + 1 : kFirstOwn, ~0u, 0);
}

// Counted over each window of folders the worker starts, by what waited since the last
// folder started: a folder's reads may come in while the worker lists the next.
void NoteWaits(Worker& worker) {
  uint64_t waits = StorageWaits(worker.gatherer);
  worker.window_waits += waits - worker.waits_noted;
  worker.waits_noted = waits;
  if (++worker.window_folders < kFoldersAWindow) return;
  if (worker.window_waits >= kFoldersAWindow) {
    pthread_mutex_lock(&Shared.lock);
    Shared.worker_wanted = true;
    pthread_mutex_unlock(&Shared.lock);
  }
  worker.window_folders = 0;
  worker.window_waits = 0;
}

void* Work(void* state) {
  Worker& worker = *static_cast<Worker*>(state);
  OwnDescriptors();
  StartGatherer(worker.gatherer, true, true);
  worker.window_folders = 0;
  worker.window_waits = 0;
  worker.waits_noted = 0;
  for (;;) {
    AnswerReady(worker);
    if (worker.count < kFoldersInHand) {
      QueueRequest* request = NextRequest(worker.count == 0);
      if (request != nullptr) {
        StartFolder(worker, request);
        NoteWaits(worker);
        continue;
      }
      if (worker.count == 0) break;  // the run ends
    }
    TakeReadAheads(worker.gatherer, true);
  }
  StopGatherer(worker.gatherer);
  return nullptr;
}

bool StartWorker() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kWorkerStack);
  Worker& worker = Workers[WorkerCount];
  // A worker never takes an interruption: its table of descriptors is its own, and the
  // page's new file, which an interruption removes, is not in it. The worker is started
  // with them held, and keeps them so.
  HoldInterruptions();
  bool started = pthread_create(&worker.thread, &attributes, Work, &worker) == 0;
  AllowInterruptions();
  pthread_attr_destroy(&attributes);
  if (started) ++WorkerCount;
  return started;
}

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
  return count < kMostWorkersAtFirst ? count : kMostWorkersAtFirst;
}

}  // namespace

bool QueueStart(unsigned affordable) {
  if (WorkerCount > 0) return true;
  bool given_count;
  unsigned workers = WorkersWanted(given_count);
  if (workers > affordable) workers = affordable;
  if (workers == 0) return false;
  unsigned most = given_count ? workers : affordable;
  mallopt(M_ARENA_MAX, kMemoryPools);
  // A large record freed would otherwise raise the allocator's threshold for mappings to
  // its size, and the next records of that size would stay in the pools once freed: a run
  // whose console stalls then holds megabytes beyond the bound ahead.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  MostWorkers = most < kMostWorkers ? most : kMostWorkers;
  if (workers > MostWorkers) workers = MostWorkers;
  while (WorkerCount < workers && StartWorker()) {
  }
  return WorkerCount > 0;
}

bool QueueRunning() {
  return WorkerCount > 0;
}

QueueRequest* QueueNewRequest(const char* path, size_t path_size) {
  QueueRequest* request = static_cast<QueueRequest*>(malloc(sizeof(QueueRequest) + path_size));
  if (request == nullptr) return nullptr;
  *request = QueueRequest{nullptr, nullptr, nullptr, 0, path_size, {0}};
  if (path != nullptr) CopyBytes(request->path, path, path_size);
  request->path[path_size] = 0;
  return request;
}

void QueueFreeRequest(QueueRequest* request) {
  free(request);
}

void QueueAsk(QueueRequest* first) {
  unsigned count = 0;
  for (QueueRequest* r = first; r != nullptr; r = r->next) ++count;
  pthread_mutex_lock(&Shared.lock);
  Append(Shared.requests, first);
  // As many workers woken as there are requests: a broadcast would have them all fight
  // over the lock for each one.
  for (unsigned i = 0; i < count && i < Shared.idle_workers; ++i)
    pthread_cond_signal(&Shared.work_arrived);
  pthread_mutex_unlock(&Shared.lock);
}

QueueRequest* QueueTakeAnswers(bool wait, size_t given_back, size_t& ahead) {
  pthread_mutex_lock(&Shared.lock);
  GiveBackLocked(given_back);
  while (wait && Shared.answers.first == nullptr) {
    Shared.walk_waits = true;
    pthread_cond_wait(&Shared.answered, &Shared.lock);
  }
  Shared.walk_waits = false;
  QueueRequest* first = Shared.answers.first;
  Shared.answers = List{};
  ahead = Shared.ahead_bytes;
  // Once the queue stops, no worker is started that nobody would join.
  bool worker_wanted = Shared.worker_wanted && !Shared.stopping;
  Shared.worker_wanted = false;
  pthread_mutex_unlock(&Shared.lock);
  // The walk's thread alone starts workers.
  if (worker_wanted && WorkerCount < MostWorkers) StartWorker();
  return first;
}

void QueueStop() {
  if (WorkerCount == 0) return;
  pthread_mutex_lock(&Shared.lock);
  Shared.stopping = true;
  pthread_cond_broadcast(&Shared.work_arrived);
  pthread_mutex_unlock(&Shared.lock);
  for (unsigned i = 0; i < WorkerCount; ++i) pthread_join(Workers[i].thread, nullptr);
  WorkerCount = 0;
  // Requests no worker started are answered as not gathered, for the walk to free.
  Append(Shared.answers, Shared.requests.first);
  Shared.requests = List{};
}

}  // namespace sys
