#include "sys/posix/walk/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace sys {

namespace {

// Where /proc is missing: each descriptor below the limit asked in turn.
unsigned CountOpenBelow(rlim_t limit) {
  unsigned open = 0;
  for (rlim_t fd = 0; fd < limit && fd < 65536; ++fd) {
    if (fcntl(static_cast<int>(fd), F_GETFD) != -1) ++open;
  }
  return open;
}

// -1 where /proc does not answer.
long CountOpenListed() {
  int fd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  alignas(8) char listing[4096];
  long entries = 0;
  for (;;) {
    ssize_t got = getdents64(fd, listing, sizeof listing);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const dirent64& entry = *reinterpret_cast<const dirent64*>(listing + at);
      at += entry.d_reclen;
      if (entry.d_name[0] != '.') ++entries;
    }
  }
  close(fd);
  return entries - 1;  // the listing's own
}

}  // namespace

unsigned FreeDescriptors() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  rlim_t most = limit.rlim_cur < 1u << 30 ? limit.rlim_cur : 1u << 30;
  long listed = CountOpenListed();
  rlim_t open = listed >= 0 ? static_cast<rlim_t>(listed) : CountOpenBelow(most);
  return open < most ? static_cast<unsigned>(most - open) : 0;
}

}  // namespace sys
