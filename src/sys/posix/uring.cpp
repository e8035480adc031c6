// The ring shares two queues with the kernel: we write the tail of the submission queue
// and the head of the completion queue, the kernel the other ends.
#include "sys/posix/uring.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "text/text.h"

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

bool RegisterSparseFiles(int fd, unsigned files) {
  io_uring_rsrc_register files_table{};
  files_table.nr = files;
  files_table.flags = IORING_RSRC_REGISTER_SPARSE;
  return syscall(__NR_io_uring_register, fd, IORING_REGISTER_FILES2, &files_table,
                 sizeof files_table) == 0;
}

}  // namespace

bool OpenRing(Ring& r, unsigned entries, unsigned files) {
  io_uring_params params{};
  int fd = static_cast<int>(syscall(__NR_io_uring_setup, entries, &params));
  if (fd < 0) return false;
  // One mapping for both queues, no result ever dropped, and (since Linux 5.17) the file
  // of a linked request looked up when it runs, so that a read can use the direct
  // descriptor the open before it makes.
  const unsigned kNeeded = IORING_FEAT_SINGLE_MMAP | IORING_FEAT_NODROP | IORING_FEAT_LINKED_FILE;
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
    if (rings != MAP_FAILED) munmap(rings, rings_size);
    if (sqes != MAP_FAILED) munmap(sqes, params.sq_entries * sizeof(io_uring_sqe));
    close(fd);
    return false;
  }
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

io_uring_sqe& NewRequest(Ring& r, uint64_t tag) {
  // Full only when the kernel refused to take requests; the caller then waits for results.
  if (r.tail - __atomic_load_n(r.sq_head, __ATOMIC_ACQUIRE) == r.sq_entries) SubmitAndWait(r, 0);
  unsigned index = r.tail & r.sq_mask;
  io_uring_sqe& request = r.sqes[index];
  request = io_uring_sqe{};
  request.user_data = tag;
  r.sq_array[index] = index;
  ++r.tail;
  ++r.unsent;
  return request;
}

bool SubmitAndWait(Ring& r, unsigned results) {
  __atomic_store_n(r.sq_tail, r.tail, __ATOMIC_RELEASE);
  for (;;) {
    int taken = Enter(r, r.unsent, results);
    if (taken >= 0) {
      r.unsent -= static_cast<unsigned>(taken);
      if (r.unsent == 0) return true;
    } else if (errno != EINTR && errno != EAGAIN && errno != EBUSY) {
      return false;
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

// The reads wait for the open, and the close runs whatever the reads gave.
void AskReadAt(Ring& ring, uint64_t tag, int dir_fd, const char* name, unsigned slot, char* into,
               unsigned count, uint64_t offset, char* head, unsigned head_count) {
  io_uring_sqe& open = NewRequest(ring, tag * kReadAtSteps + kOpened);
  open.opcode = IORING_OP_OPENAT;
  open.fd = dir_fd;
  open.addr = reinterpret_cast<uint64_t>(name);
  open.open_flags = O_RDONLY | O_NOCTTY | O_NONBLOCK;  // a direct descriptor is never inherited
  open.file_index = slot + 1;
  open.flags = IOSQE_IO_LINK;
  // No read ahead: the reads want a few bytes at either end, and a window read ahead of the
  // head would fill the page cache with a file's sound, or its holes.
  io_uring_sqe& advise = NewRequest(ring, tag * kReadAtSteps + kAdvised);
  advise.opcode = IORING_OP_FADVISE;
  advise.fd = static_cast<int>(slot);
  advise.fadvise_advice = POSIX_FADV_RANDOM;
  advise.flags = IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
  io_uring_sqe& read = NewRequest(ring, tag * kReadAtSteps + kRead);
  read.opcode = IORING_OP_READ;
  read.fd = static_cast<int>(slot);
  read.addr = reinterpret_cast<uint64_t>(into);
  read.len = count;
  read.off = offset;
  read.flags = IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
  io_uring_sqe& read_head = NewRequest(ring, tag * kReadAtSteps + kReadHead);
  read_head.opcode = IORING_OP_READ;
  read_head.fd = static_cast<int>(slot);
  read_head.addr = reinterpret_cast<uint64_t>(head);
  read_head.len = head_count;
  read_head.off = 0;
  read_head.flags = IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
  io_uring_sqe& close = NewRequest(ring, tag * kReadAtSteps + kClosed);
  close.opcode = IORING_OP_CLOSE;
  close.file_index = slot + 1;
}

}  // namespace sys
