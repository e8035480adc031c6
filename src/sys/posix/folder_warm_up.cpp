// A helper opens the folder and reads its first listing block, which brings in the folder's
// inode and its entries; then, through an io_uring of its own, the status and the trailer of
// each MP3 file, all at once; then the same for the folders inside it. Without io_uring it
// stats the first file only, which through the file system's read-ahead of the inode table
// still brings in the inodes of the files beside it.
// A request carries the parent's descriptor as a number: should the walk have closed it
// meanwhile, the request reads some other folder or fails, and either is harmless.
#include "sys/posix/folder_warm_up.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "scan/probe.h"
#include "sys/posix/uring.h"
#include "text/text.h"

namespace sys {

namespace {

constexpr unsigned kHelpers = 4;      // reads in flight on a cold disk, on top of the walk
constexpr unsigned kWaiting = 32;     // requests queued; more are dropped
constexpr unsigned kLevelsBelow = 1;  // the folders inside a requested one, too
constexpr size_t kListingBytes = 16 * 1024;
constexpr size_t kNameRoom = 256;  // a name as Linux allows it, with its NUL
// A folder listed faster than this came from the cache, and so most likely do its files.
constexpr long kCachedNanoseconds = 30 * 1000;
constexpr unsigned kFilesAtOnce = 64;  // of one folder; the others are left to the walk
// The helpers hold descriptors of their own; under a tight limit they would take those the
// walk needs, and a folder it could not open would be missing from the document.
constexpr rlim_t kDescriptorsForHelpers = 256;
constexpr uint64_t kUntagged = ~uint64_t{0};  // results that are only counted

struct Request {
  int parent_fd;
  char name[kNameRoom];
};

pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t Wake = PTHREAD_COND_INITIALIZER;
Request Queue[kWaiting];
unsigned First, Count;
bool Started;

// Whether the last folders the helpers read all came from the cache. While they do, the
// walk asks for one folder in kWarmSample only, to notice when the cache runs out.
constexpr unsigned kWarmStreak = 8;
constexpr unsigned kWarmSample = 16;
bool CacheSeemsWarm;  // written by the helpers, read by the walk: atomic loads and stores
unsigned WarmStreak;  // under Lock
unsigned Skipped;     // the walk's own

// What each helper owns; the kernel writes into it while its requests are out.
struct HelperState {
  Ring ring;
  bool has_ring;
  struct statx status[kFilesAtOnce];
  char trailer[kFilesAtOnce][kTrailerSize];
};
HelperState Helpers[kHelpers];

bool IsDotName(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Reads the status and the trailer of the MP3 files among `names`, all at once.
void WarmUpFiles(HelperState& helper, int fd, const char* const* names, unsigned count) {
  for (unsigned i = 0; i < count; ++i) AskStatus(helper.ring, i, fd, names[i], helper.status[i]);
  unsigned outstanding = count;
  while (outstanding > 0) {
    if (!SubmitAndWait(helper.ring, 1)) {
      helper.has_ring = false;  // its requests may still be out: never hand it more
      return;
    }
    uint64_t tag;
    int result;
    while (NextResult(helper.ring, tag, result)) {
      --outstanding;
      if (tag == kUntagged || result < 0) continue;
      const struct statx& status = helper.status[tag];
      if (!S_ISREG(status.stx_mode) || status.stx_size < kTrailerSize) continue;
      unsigned slot = static_cast<unsigned>(tag);
      AskReadAt(helper.ring, kUntagged, kUntagged, fd, names[slot], slot, helper.trailer[slot],
                kTrailerSize, status.stx_size - kTrailerSize);
      outstanding += kReadAtResults;
    }
  }
}

void NoteCache(bool cached) {
  pthread_mutex_lock(&Lock);
  WarmStreak = cached ? WarmStreak + 1 : 0;
  __atomic_store_n(&CacheSeemsWarm, WarmStreak >= kWarmStreak, __ATOMIC_RELAXED);
  pthread_mutex_unlock(&Lock);
}

long Nanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);  // no system call: the vDSO answers
  return now.tv_sec * 1000000000L + now.tv_nsec;
}

void WarmUp(HelperState& helper, int parent_fd, const char* name, unsigned levels_below) {
  long started = Nanoseconds();
  int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char listing[kListingBytes];
  ssize_t got = getdents64(fd, listing, sizeof listing);
  bool cached = Nanoseconds() - started < kCachedNanoseconds;
  NoteCache(cached);
  if (cached) {
    close(fd);  // nothing to bring in, and most likely nothing below either
    return;
  }
  const char* mp3s[kFilesAtOnce];
  unsigned mp3_count = 0;
  const char* first_file = nullptr;
  for (ssize_t at = 0; at < got;) {
    const dirent64& entry = *reinterpret_cast<const dirent64*>(listing + at);
    at += entry.d_reclen;
    if (entry.d_type != DT_REG) continue;
    if (first_file == nullptr) first_file = entry.d_name;
    if (mp3_count < kFilesAtOnce && IsMp3Name(TextOf(entry.d_name)))
      mp3s[mp3_count++] = entry.d_name;
  }
  if (helper.has_ring && mp3_count > 0) {
    WarmUpFiles(helper, fd, mp3s, mp3_count);
  } else if (first_file != nullptr) {
    struct stat status;
    fstatat(fd, first_file, &status, AT_SYMLINK_NOFOLLOW);
  }
  for (ssize_t at = 0; levels_below > 0 && at < got;) {
    const dirent64& entry = *reinterpret_cast<const dirent64*>(listing + at);
    at += entry.d_reclen;
    if (entry.d_type == DT_DIR && !IsDotName(entry.d_name)) {
      WarmUp(helper, fd, entry.d_name, levels_below - 1);
    }
  }
  close(fd);
}

void* Helper(void* state) {
  HelperState& helper = *static_cast<HelperState*>(state);
  helper.has_ring = OpenRing(helper.ring, kReadAtResults * kFilesAtOnce, kFilesAtOnce);
  for (;;) {
    pthread_mutex_lock(&Lock);
    while (Count == 0) pthread_cond_wait(&Wake, &Lock);
    Request request = Queue[First];
    First = (First + 1) % kWaiting;
    --Count;
    pthread_mutex_unlock(&Lock);
    WarmUp(helper, request.parent_fd, request.name, kLevelsBelow);
  }
}

// The helpers start with the first request; a system that will not start them only loses
// the read-ahead.
void StartHelpers() {
  Started = true;
  struct rlimit descriptors;
  if (getrlimit(RLIMIT_NOFILE, &descriptors) != 0 ||
      descriptors.rlim_cur < kDescriptorsForHelpers) {
    return;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  for (unsigned i = 0; i < kHelpers; ++i) {
    pthread_t helper;
    if (pthread_create(&helper, &attributes, Helper, &Helpers[i]) == 0) pthread_detach(helper);
  }
  pthread_attr_destroy(&attributes);
}

}  // namespace

void WarmUpFolder(int parent_fd, const char* name) {
  size_t size = TextOf(name).size;
  if (size >= kNameRoom || IsDotName(name)) return;
  if (__atomic_load_n(&CacheSeemsWarm, __ATOMIC_RELAXED) && ++Skipped % kWarmSample != 0) return;
  pthread_mutex_lock(&Lock);
  if (!Started) StartHelpers();
  if (Count < kWaiting) {
    Request& request = Queue[(First + Count) % kWaiting];
    request.parent_fd = parent_fd;
    CopyBytes(request.name, name, size + 1);
    ++Count;
    pthread_cond_signal(&Wake);
  }
  pthread_mutex_unlock(&Lock);
}

}  // namespace sys
