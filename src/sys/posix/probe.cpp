// The file probe on Linux. The size comes from the listing; only an MP3 file is opened,
// relative to its directory, and only a regular file: opening a FIFO would hang the run,
// opening a device could make it act.
#include <fcntl.h>
#include <unistd.h>

#include "sys/posix/listing.h"
#include "sys/system.h"

namespace sys {

bool OpenProbe(ProbeFile& file, const DirSearch& listing, Text, bool will_read) {
  file.fd = -1;
  file.size = listing.size;
  int dir_fd = ListingDescriptor(listing);
  if (will_read && listing.regular && dir_fd >= 0) {
    file.fd = openat(dir_fd, listing.name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  }
  return true;
}

FileSize ProbeSize(ProbeFile& file) {
  return file.size;
}

size_t ProbeReadAt(ProbeFile& file, FileSize offset, char* buffer, size_t count) {
  if (file.fd < 0) return 0;
  ssize_t got = pread(file.fd, buffer, count, static_cast<off_t>(offset));
  return got > 0 ? static_cast<size_t>(got) : 0;
}

void CloseProbe(ProbeFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
}

}  // namespace sys
