// The ring shares two queues with the kernel: we write the tail of the submission queue
// and the head of the completion queue, the kernel the other ends.
#include "sys/posix/uring.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "text/text.h"

namespace sys {

namespace {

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
};

Ring TheRing;

template <typename T>
T* At(void* base, unsigned offset) {
  return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}

int Enter(unsigned submit, unsigned wait) {
  unsigned flags = wait > 0 ? IORING_ENTER_GETEVENTS : 0;
  return static_cast<int>(
      syscall(__NR_io_uring_enter, TheRing.fd, submit, wait, flags, nullptr, 0));
}

bool RegisterSparseFiles(int fd, unsigned files) {
  io_uring_rsrc_register files_table{};
  files_table.nr = files;
  files_table.flags = IORING_RSRC_REGISTER_SPARSE;
  return syscall(__NR_io_uring_register, fd, IORING_REGISTER_FILES2, &files_table,
                 sizeof files_table) == 0;
}

}  // namespace

bool OpenRing(unsigned entries, unsigned files) {
  io_uring_params params{};
  int fd = static_cast<int>(syscall(__NR_io_uring_setup, entries, &params));
  if (fd < 0) return false;
  // One mapping for both queues (since Linux 5.4), and no result ever dropped.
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
  if (rings == MAP_FAILED || sqes == MAP_FAILED || !RegisterSparseFiles(fd, files)) {
    close(fd);  // the mappings go with the process; a run tries this once
    return false;
  }
  Ring& r = TheRing;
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
  return true;
}

io_uring_sqe& NewRequest(uint64_t tag) {
  Ring& r = TheRing;
  // Full only when the kernel refused to take requests; the caller then waits for results.
  if (r.tail - __atomic_load_n(r.sq_head, __ATOMIC_ACQUIRE) == r.sq_entries) SubmitAndWait(0);
  unsigned index = r.tail & r.sq_mask;
  io_uring_sqe& request = r.sqes[index];
  request = io_uring_sqe{};
  request.user_data = tag;
  r.sq_array[index] = index;
  ++r.tail;
  ++r.unsent;
  return request;
}

bool SubmitAndWait(unsigned results) {
  Ring& r = TheRing;
  __atomic_store_n(r.sq_tail, r.tail, __ATOMIC_RELEASE);
  for (;;) {
    int taken = Enter(r.unsent, results);
    if (taken >= 0) {
      r.unsent -= static_cast<unsigned>(taken);
      if (r.unsent == 0 || results == 0) return true;
    } else if (errno != EINTR && errno != EAGAIN && errno != EBUSY) {
      return false;
    }
  }
}

bool NextResult(uint64_t& tag, int& result) {
  Ring& r = TheRing;
  unsigned head = *r.cq_head;
  if (head == __atomic_load_n(r.cq_tail, __ATOMIC_ACQUIRE)) return false;
  const io_uring_cqe& completion = r.cqes[head & r.cq_mask];
  tag = completion.user_data;
  result = completion.res;
  __atomic_store_n(r.cq_head, head + 1, __ATOMIC_RELEASE);
  return true;
}

}  // namespace sys
