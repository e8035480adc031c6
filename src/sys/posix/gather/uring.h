// io_uring over the three system calls themselves: reads go into the submission ring,
// results come back in any order through the completion ring. One thread uses one ring.
#pragma once

#include <linux/io_uring.h>
#include <stddef.h>
#include <stdint.h>

namespace sys {

// The most submissions a ring has out at once.
constexpr unsigned kMostRingSubmissions = 128;

// A read asked of the ring, kept until its answer is whole: it is tried first without
// waiting for storage, then again where its data was not in memory.
struct RingRead {
  uint64_t tag;  // the asker's
  int fd;
  char* into;
  unsigned count;
  unsigned got;  // by the first try, when it gave only part
  uint64_t offset;
  bool tried;  // the try without waiting is done
};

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
  // The reads out, and the places of the table free for new ones.
  RingRead reads[kMostRingSubmissions];
  unsigned free_reads[kMostRingSubmissions];
  unsigned free_read_count;
  // The reads whose data the storage had to bring: the sign of a cold disk or a share.
  uint64_t reads_waited;
};

// Sets up `ring` for `entries` submissions at once (at most kMostRingSubmissions), with no more
// than `kernel_workers` of the kernel's own threads for reads that block; false where the system
// offers no ring.
bool OpenRing(Ring& ring, unsigned entries, unsigned kernel_workers);
// Once nothing is out any more: the kernel lets go of the ring and its threads.
void CloseRing(Ring& ring);

enum class RingState { kSent, kBusy, kFailed };

// Hands the new submissions over and waits until at least `results` have come back. kBusy:
// the kernel took nothing for now, and results must be taken before asking again; kFailed:
// the ring is lost, and its submissions still out may never come back.
RingState SubmitAndWait(Ring& ring, unsigned results);

// The next result that has come back, if any. A read whose data was not in memory is asked
// again as it comes back, to wait this time; its result comes with the answer to that.
bool NextResult(Ring& ring, uint64_t& tag, int& result);

// Reads `count` bytes at `offset` of the open file `fd` into `into`; sent with the next
// SubmitAndWait. The caller has room in the ring: never more submissions out than `entries`.
// The result is the bytes read, fewer only at the file's end, or a negative error number.
void AskRead(Ring& ring, uint64_t tag, int fd, char* into, unsigned count, uint64_t offset);
// Asks that the open file `fd` be read without read-ahead, before the submission asked next
// runs, whatever this one gives.
void AskNoReadAhead(Ring& ring, uint64_t tag, int fd);

}  // namespace sys
