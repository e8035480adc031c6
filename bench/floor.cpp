// The floor of the benchmark: only the kernel work that any program listing this tree with
// sizes and MP3 tags must have done, and nothing else. Threads list folders with getdents64,
// stat every entry that is not a folder with fstatat, and open, read the last 128 bytes of
// and close every MP3 file; no document, no order, no checks beyond counting.
//
//     floor SOURCE [--threads N]
//
// Prints "FILES MP3S" (files: every entry that is not a folder). Built by bench/run.sh.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// Folders waiting to be listed; the walk is over when none waits and no thread lists one.
class Folders {
 public:
  explicit Folders(std::string root) { waiting_.push_back(std::move(root)); }

  bool Take(std::string& folder) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !waiting_.empty() || busy_ == 0; });
    if (waiting_.empty()) return false;
    folder = std::move(waiting_.back());
    waiting_.pop_back();
    ++busy_;
    return true;
  }

  void Done(std::vector<std::string>& found) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::string& f : found) waiting_.push_back(std::move(f));
    --busy_;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> waiting_;
  int busy_ = 0;
};

std::atomic<long> Files{0}, Mp3s{0};

bool IsMp3(const char* name) {
  size_t n = std::strlen(name);
  return n >= 4 && strcasecmp(name + n - 4, ".mp3") == 0;
}

void ReadTrailer(int folder, const char* name, off_t size) {
  if (size < 128) return;
  int fd = openat(folder, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char trailer[128];
  if (pread(fd, trailer, sizeof trailer, size - 128) == 128 && std::memcmp(trailer, "TAG", 3) == 0)
    Mp3s.fetch_add(1, std::memory_order_relaxed);
  close(fd);
}

void ListFolder(const std::string& path, std::vector<std::string>& found) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[32768];
  long files = 0;
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      auto* entry = reinterpret_cast<LinuxDirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (entry->d_type == DT_DIR) {
        found.push_back(path + "/" + name);
        continue;
      }
      struct stat status;
      if (fstatat(fd, name, &status, 0) != 0) continue;
      if (S_ISDIR(status.st_mode)) continue;  // a link to a folder: neither walked nor counted
      ++files;
      if (S_ISREG(status.st_mode) && IsMp3(name)) ReadTrailer(fd, name, status.st_size);
    }
  }
  close(fd);
  Files.fetch_add(files, std::memory_order_relaxed);
}

void Work(Folders& folders) {
  std::string folder;
  std::vector<std::string> found;
  while (folders.Take(folder)) {
    found.clear();
    ListFolder(folder, found);
    folders.Done(found);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--threads") == 0)) {
    std::fprintf(stderr, "usage: floor SOURCE [--threads N]\n");
    return 2;
  }
  int threads =
      argc == 4 ? std::atoi(argv[3]) : static_cast<int>(std::thread::hardware_concurrency());
  if (threads < 1) threads = 1;
  Folders folders(argv[1]);
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(Work, std::ref(folders));
  for (std::thread& t : pool) t.join();
  std::printf("%ld %ld\n", Files.load(), Mp3s.load());
  return 0;
}
