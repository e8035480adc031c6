// The request queue: worker threads that gather folders below the source on request. A
// request names a folder by its path below the source; its answer is the folder's record,
// with its entries in order, and whether it is whole. The workers touch nothing but the
// request they carry out; what the answers mean, and in which order folders are asked, is
// the walk's affair (walk_queue.h). Without workers there is no queue.
#pragma once

#include <stddef.h>

#include "sys/posix/records/folder_record.h"

namespace sys {

struct QueueRequest {
  QueueRequest* next;    // in the queue's lists, and in a chain handed over
  FolderNode* asker;     // the walk's own: never read by a worker
  FolderRecord* record;  // the answer, with its nodes; null when the folder could not be gathered
  int status;            // why not
  size_t path_size;
  char path[1];  // below the source, without a separator at either end; a NUL follows
};

// How many workers: one a processor at first, no fewer than kFewestWorkers and no more than
// kMostWorkersAtFirst; more while the file system keeps them waiting (a share, a cold disk),
// up to kMostWorkers in all; and never more than the descriptors afford
// (descriptor_budget.h). TOLVANE_GATHER_WORKERS gives a count instead, which never grows; it
// is read for the tests that compare worker counts, and is no option.
constexpr unsigned kFewestWorkers = 4;
constexpr unsigned kMostWorkersAtFirst = 16;
constexpr unsigned kMostWorkers = 32;
// Folders each worker keeps in hand, each open until its trailers are in: one folder's
// trailers are read while the worker lists the next.
constexpr unsigned kFoldersInHand = 4;

// Starts the workers for the source kept open (source_dir.h), as many as the counts above
// ask and `affordable` allows, now and later; false when none started.
bool QueueStart(unsigned affordable);
bool QueueRunning();

// A request for the folder at `path` below the source, or for `path_size` bytes of path
// the caller writes when `path` is null; null without memory.
QueueRequest* QueueNewRequest(const char* path, size_t path_size);
void QueueFreeRequest(QueueRequest* request);

// Hands a chain of requests to the workers, nearest first.
void QueueAsk(QueueRequest* first);
// The answers that have come, as a chain in no set order; when `wait`, waits for one. The
// walk gives back the bytes of records it took or dropped since, and learns how many bytes
// of records are ahead of it now, gathered or being gathered.
QueueRequest* QueueTakeAnswers(bool wait, size_t given_back, size_t& ahead);

// Stops and joins the workers; requests not carried out are answered without a record.
void QueueStop();

}  // namespace sys
