// The ring shares two queues with the kernel: we write the tail of the submission queue
// and the head of the completion queue, the kernel the other ends.
//
// Each read is first asked with RWF_NOWAIT: the kernel answers it at once from memory, or
// says that the storage would have to bring its data. Only then is it asked again to wait.
// So the ring learns, whatever else keeps the machine busy, which reads waited for the
// storage, and the workers grow on a cold disk or a share and never on a warm tree.
#include "sys/posix/gather/uring.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace sys {

namespace {

template <typename T>
T* At(void* base, unsigned offset) {
  return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}

// Marks a read's answer: the rest of its user_data is its place in the ring's table. Other
// submissions carry the asker's tag, which never has this bit.
constexpr uint64_t kOwnRead = uint64_t{1} << 63;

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
  if (entries > kMostRingSubmissions) return false;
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
  for (unsigned i = 0; i < kMostRingSubmissions; ++i) r.free_reads[i] = i;
  r.free_read_count = kMostRingSubmissions;
  r.reads_waited = 0;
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

// The read at `place` of the table, or what is left of it, asked of the kernel.
void SubmitRead(Ring& r, unsigned place) {
  const RingRead& read = r.reads[place];
  io_uring_sqe& submission = NewSubmission(r, kOwnRead | place, IORING_OP_READ, read.fd);
  submission.addr = reinterpret_cast<uint64_t>(read.into + read.got);
  submission.len = read.count - read.got;
  submission.off = read.offset + read.got;
  if (!read.tried) submission.rw_flags = RWF_NOWAIT;
}

// Takes the kernel's answer to the read at `place`; false when the read was asked again.
// The first try gives what memory holds: all of it, a part (the rest waits, unless the
// file ends there), or nothing: EAGAIN, all of it waits; any other error is left to the
// read that waits to confirm, as EOPNOTSUPP of a file system that cannot say (tmpfs,
// FUSE), whose reads are taken as ones that need not wait.
bool TakeRead(Ring& r, unsigned place, int& result) {
  RingRead& read = r.reads[place];
  if (!read.tried) {
    read.tried = true;
    bool whole = result >= 0 && static_cast<unsigned>(result) == read.count;
    bool again = result < 0 || (result > 0 && !whole);
    if (again) {
      if (result == -EAGAIN) ++r.reads_waited;
      if (result > 0) read.got = static_cast<unsigned>(result);
      SubmitRead(r, place);
      return false;
    }
  } else if (read.got > 0) {
    // The rest of a read begun from memory: it waited where it found more.
    if (result > 0) ++r.reads_waited;
    if (result >= 0) result += static_cast<int>(read.got);
  }
  r.free_reads[r.free_read_count++] = place;
  return true;
}

}  // namespace

bool NextResult(Ring& r, uint64_t& tag, int& result) {
  for (;;) {
    unsigned head = *r.cq_head;
    if (head == __atomic_load_n(r.cq_tail, __ATOMIC_ACQUIRE)) return false;
    const io_uring_cqe& completion = r.cqes[head & r.cq_mask];
    tag = completion.user_data;
    result = completion.res;
    __atomic_store_n(r.cq_head, head + 1, __ATOMIC_RELEASE);
    if ((tag & kOwnRead) == 0) return true;
    unsigned place = static_cast<unsigned>(tag & ~kOwnRead);
    tag = r.reads[place].tag;
    if (TakeRead(r, place, result)) return true;
  }
}

void AskRead(Ring& r, uint64_t tag, int fd, char* into, unsigned count, uint64_t offset) {
  unsigned place = r.free_reads[--r.free_read_count];
  r.reads[place] = RingRead{tag, fd, into, count, 0, offset, false};
  SubmitRead(r, place);
}

void AskNoReadAhead(Ring& r, uint64_t tag, int fd) {
  io_uring_sqe& advise = NewSubmission(r, tag, IORING_OP_FADVISE, fd);
  advise.fadvise_advice = POSIX_FADV_RANDOM;
  advise.flags = IOSQE_IO_HARDLINK;
}

}  // namespace sys
