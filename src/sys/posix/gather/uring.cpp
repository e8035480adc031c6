// The ring shares two queues with the kernel: we write the tail of the submission queue
// and the head of the completion queue, the kernel the other ends.
#include "sys/posix/gather/uring.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sys {

namespace {

template <typename T>
T* At(void* base, unsigned offset) {
  return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}

int Enter(Ring& ring, unsigned submit, unsigned wait) {
  unsigned flags = wait > 0 ? IORING_ENTER_GETEVENTS : 0;
  return static_cast<int>(syscall(__NR_io_uring_enter, ring.fd, submit, wait, flags, nullptr, 0));
}

// A slow file system would otherwise have the kernel start a thread for every read that
// blocks. Older kernels lack the call; their pool is bounded by the processes' limit.
void CapKernelWorkers(int fd, unsigned most) {
  unsigned counts[2] = {most, most};  // reads of files, and everything else
  syscall(__NR_io_uring_register, fd, IORING_REGISTER_IOWQ_MAX_WORKERS, counts, 2);
}

}  // namespace

bool OpenRing(Ring& r, unsigned entries, unsigned kernel_workers) {
  io_uring_params params{};
  int fd = static_cast<int>(syscall(__NR_io_uring_setup, entries, &params));
  if (fd < 0) return false;
  // One mapping for both queues, and no result ever dropped.
  const unsigned kNeeded = IORING_FEAT_SINGLE_MMAP | IORING_FEAT_NODROP;
  size_t sq_size = params.sq_off.array + params.sq_entries * sizeof(unsigned);
  size_t cq_size = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
  size_t rings_size = sq_size > cq_size ? sq_size : cq_size;
  void* rings = MAP_FAILED;
  void* sqes = MAP_FAILED;
  if ((params.features & kNeeded) == kNeeded) {
    rings = mmap(nullptr, rings_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                 IORING_OFF_SQ_RING);
    sqes = mmap(nullptr, params.sq_entries * sizeof(io_uring_sqe), PROT_READ | PROT_WRITE,
                MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQES);
  }
  if (rings == MAP_FAILED || sqes == MAP_FAILED) {
    if (rings != MAP_FAILED) munmap(rings, rings_size);
    if (sqes != MAP_FAILED) munmap(sqes, params.sq_entries * sizeof(io_uring_sqe));
    close(fd);
    return false;
  }
  CapKernelWorkers(fd, kernel_workers);
  r.fd = fd;
  r.sq_head = At<unsigned>(rings, params.sq_off.head);
  r.sq_tail = At<unsigned>(rings, params.sq_off.tail);
  r.sq_array = At<unsigned>(rings, params.sq_off.array);
  r.sq_mask = *At<unsigned>(rings, params.sq_off.ring_mask);
  r.sq_entries = params.sq_entries;
  r.cq_head = At<unsigned>(rings, params.cq_off.head);
  r.cq_tail = At<unsigned>(rings, params.cq_off.tail);
  r.cq_mask = *At<unsigned>(rings, params.cq_off.ring_mask);
  r.cqes = At<io_uring_cqe>(rings, params.cq_off.cqes);
  r.sqes = static_cast<io_uring_sqe*>(sqes);
  r.tail = *r.sq_tail;
  r.unsent = 0;
  r.rings = rings;
  r.rings_size = rings_size;
  r.sqes_size = params.sq_entries * sizeof(io_uring_sqe);
  return true;
}

void CloseRing(Ring& r) {
  munmap(r.sqes, r.sqes_size);
  munmap(r.rings, r.rings_size);
  close(r.fd);
}

RingState SubmitAndWait(Ring& r, unsigned results) {
  __atomic_store_n(r.sq_tail, r.tail, __ATOMIC_RELEASE);
  for (;;) {
    int taken = Enter(r, r.unsent, results);
    if (taken >= 0) {
      r.unsent -= static_cast<unsigned>(taken);
      if (r.unsent == 0) return RingState::kSent;
      results = 0;  // what was waited for has come; the rest still goes out
    } else if (errno == EAGAIN || errno == EBUSY) {
      // Short of memory, or results not yet taken fill the kernel's room for them.
      return RingState::kBusy;
    } else if (errno != EINTR) {
      return RingState::kFailed;
    }
  }
}

bool NextResult(Ring& r, uint64_t& tag, int& result) {
  unsigned head = *r.cq_head;
  if (head == __atomic_load_n(r.cq_tail, __ATOMIC_ACQUIRE)) return false;
  const io_uring_cqe& completion = r.cqes[head & r.cq_mask];
  tag = completion.user_data;
  result = completion.res;
  __atomic_store_n(r.cq_head, head + 1, __ATOMIC_RELEASE);
  return true;
}

namespace {

io_uring_sqe& NewSubmission(Ring& r, uint64_t tag, uint8_t opcode, int fd) {
  unsigned index = r.tail & r.sq_mask;
  io_uring_sqe& submission = r.sqes[index];
  submission = io_uring_sqe{};
  submission.user_data = tag;
  submission.opcode = opcode;
  submission.fd = fd;
  r.sq_array[index] = index;
  ++r.tail;
  ++r.unsent;
  return submission;
}

}  // namespace

void AskRead(Ring& r, uint64_t tag, int fd, char* into, unsigned count, uint64_t offset) {
  io_uring_sqe& read = NewSubmission(r, tag, IORING_OP_READ, fd);
  read.addr = reinterpret_cast<uint64_t>(into);
  read.len = count;
  read.off = offset;
}

void AskNoReadAhead(Ring& r, uint64_t tag, int fd) {
  io_uring_sqe& advise = NewSubmission(r, tag, IORING_OP_FADVISE, fd);
  advise.fadvise_advice = POSIX_FADV_RANDOM;
  advise.flags = IOSQE_IO_HARDLINK;
}

}  // namespace sys
