// The floor of the benchmark: only the kernel work that any program listing this tree with
// sizes and MP3 tags must have done, and nothing else. Threads list folders with getdents64,
// stat every entry that is not a folder with fstatat, and open, read the last 128 bytes of
// and close every MP3 file; no document, no order, no checks beyond counting. With --heads,
// for a tree whose audio files begin with their tags or their container's marker, every
// audio file's first KiB is read too (an MP3 file's in the same open as its trailer), and of
// the formats whose tags may lie at the end (files of chunks, APEv2 footers) the last KiB:
// no program shows their tags, nor an ID3v2 tag, without reading at least that much.
//
//     floor SOURCE [--threads N] [--heads]
//
// Prints "FILES MP3S" (files: every entry that is not a folder; MP3S: those that end in an
// ID3v1 tag), with --heads "FILES MP3S HEADS" (HEADS: audio files that begin with a tag or
// a container's marker). Built by bench/run.sh.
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

std::atomic<long> Files{0}, Mp3s{0}, Heads{0};
bool ReadHeads = false;

bool HasEnding(const char* name, const char* ending) {
  size_t n = std::strlen(name), e = std::strlen(ending);
  return n >= e && strcasecmp(name + n - e, ending) == 0;
}

bool IsMp3(const char* name) {
  return HasEnding(name, ".mp3");
}

// Audio files whose tags may lie at their end.
bool MayEndInTags(const char* name) {
  for (const char* ending : {".wav", ".aif", ".aiff", ".aifc", ".dsf", ".dff", ".wv", ".ape",
                             ".mpc", ".ofr", ".ofs", ".tak"}) {
    if (HasEnding(name, ending)) return true;
  }
  return false;
}

bool IsOtherAudio(const char* name) {
  for (const char* ending :
       {".flac", ".ogg", ".oga", ".opus", ".m4a", ".m4b", ".mp4", ".tta", ".wma", ".asf"}) {
    if (HasEnding(name, ending)) return true;
  }
  return MayEndInTags(name);
}

bool BeginsWithTag(const char* head, ssize_t got) {
  if (got >= 3 && std::memcmp(head, "ID3", 3) == 0) return true;
  for (const char* marker : {"fLaC", "OggS", "RIFF", "FORM", "FRM8", "DSD ", "wvpk", "MAC ", "MPCK",
                             "OFR ", "tBaK", "\x30\x26\xb2\x75"}) {
    if (got >= 4 && std::memcmp(head, marker, 4) == 0) return true;
  }
  return got >= 8 && std::memcmp(head + 4, "ftyp", 4) == 0;
}

// An MP3 file's trailer, and with --heads the first KiB of every audio file.
void ReadTags(int folder, const char* name, off_t size, bool mp3) {
  if (!ReadHeads && (!mp3 || size < 128)) return;
  int fd = openat(folder, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (ReadHeads) {
    char head[1024];
    if (BeginsWithTag(head, pread(fd, head, sizeof head, 0)))
      Heads.fetch_add(1, std::memory_order_relaxed);
    if (MayEndInTags(name) && size > static_cast<off_t>(sizeof head)) {
      ssize_t tail = pread(fd, head, sizeof head, size - static_cast<off_t>(sizeof head));
      (void)tail;
    }
  }
  char trailer[128];
  if (mp3 && size >= 128 && pread(fd, trailer, sizeof trailer, size - 128) == 128 &&
      std::memcmp(trailer, "TAG", 3) == 0)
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
      if (!S_ISREG(status.st_mode)) continue;
      if (IsMp3(name) || IsOtherAudio(name)) ReadTags(fd, name, status.st_size, IsMp3(name));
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
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--heads") == 0) {
      ReadHeads = true;
    } else {
      argc = 0;
    }
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: floor SOURCE [--threads N] [--heads]\n");
    return 2;
  }
  if (threads < 1) threads = 1;
  Folders folders(argv[1]);
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(Work, std::ref(folders));
  for (std::thread& t : pool) t.join();
  if (ReadHeads) {
    std::printf("%ld %ld %ld\n", Files.load(), Mp3s.load(), Heads.load());
  } else {
    std::printf("%ld %ld\n", Files.load(), Mp3s.load());
  }
  return 0;
}
