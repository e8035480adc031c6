// io_uring over the three system calls themselves: requests go into the submission ring,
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
  unsigned tail;    // ours, ahead of the shared one until the next submission
  unsigned unsent;  // requests written but not yet taken by the kernel
  void* rings;
  size_t rings_size, sqes_size;
};

// Sets up `ring` with `files` direct descriptors; false where the system offers none.
bool OpenRing(Ring& ring, unsigned entries, unsigned files);
// Once nothing is out any more: the kernel lets go of the ring and its threads.
void CloseRing(Ring& ring);

// A cleared request to fill in; it goes to the system with the next SubmitAndWait.
io_uring_sqe& NewRequest(Ring& ring, uint64_t tag);

// Hands the new requests over and waits until at least `results` have come back; false
// when the ring has failed, and its requests still out may never come back.
bool SubmitAndWait(Ring& ring, unsigned results);

// The next result that has come back, if any.
bool NextResult(Ring& ring, uint64_t& tag, int& result);

// A file's bytes at `offset`, and its first `head_count` bytes, read through the direct
// descriptor `slot`, which is opened before and closed after: four results, in this order,
// tagged `tag` * kReadAtSteps + the step.
enum ReadAtStep : uint64_t { kOpened, kAdvised, kRead, kReadHead, kClosed, kReadAtSteps };
constexpr unsigned kReadAtResults = kReadAtSteps;
void AskReadAt(Ring& ring, uint64_t tag, int dir_fd, const char* name, unsigned slot, char* into,
               unsigned count, uint64_t offset, char* head, unsigned head_count);

}  // namespace sys
