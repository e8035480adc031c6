// io_uring over the three system calls themselves: reads go into the submission ring,
// results come back in any order through the completion ring. One thread uses one ring.
#pragma once

#include <linux/io_uring.h>
#include <stddef.h>
#include <stdint.h>

namespace sys {

struct Ring {
  int fd;
  unsigned* sq_head;
  unsigned* sq_tail;
  unsigned* sq_array;
  unsigned sq_mask, sq_entries;
  unsigned* cq_head;
  unsigned* cq_tail;
  unsigned cq_mask;
  io_uring_cqe* cqes;
  io_uring_sqe* sqes;
  unsigned tail;    // ours, ahead of the shared one until the next SubmitAndWait
  unsigned unsent;  // submissions written but not yet taken by the kernel
  void* rings;
  size_t rings_size, sqes_size;
};

// Sets up `ring` for `entries` submissions at once, with no more than `kernel_workers` of the
// kernel's own threads for reads that block; false where the system offers no ring.
bool OpenRing(Ring& ring, unsigned entries, unsigned kernel_workers);
// Once nothing is out any more: the kernel lets go of the ring and its threads.
void CloseRing(Ring& ring);

enum class RingState { kSent, kBusy, kFailed };

// Hands the new submissions over and waits until at least `results` have come back. kBusy:
// the kernel took nothing for now, and results must be taken before asking again; kFailed:
// the ring is lost, and its submissions still out may never come back.
RingState SubmitAndWait(Ring& ring, unsigned results);

// The next result that has come back, if any.
bool NextResult(Ring& ring, uint64_t& tag, int& result);

// Reads `count` bytes at `offset` of the open file `fd` into `into`; sent with the next
// SubmitAndWait. The caller has room in the ring: never more submissions out than `entries`.
void AskRead(Ring& ring, uint64_t tag, int fd, char* into, unsigned count, uint64_t offset);
// Asks that the open file `fd` be read without read-ahead, before the submission asked next
// runs, whatever this one gives.
void AskNoReadAhead(Ring& ring, uint64_t tag, int fd);

}  // namespace sys
