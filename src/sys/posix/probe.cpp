// The file probe on Linux. The size comes from the listing; only an MP3 file is opened,
// relative to its directory, and only a regular file: opening a FIFO would hang the run,
// opening a device could make it act. Where the listing has read the trailer ahead, the
// probe answers from it and opens nothing.
#include <fcntl.h>
#include <unistd.h>

#include "sys/posix/listing.h"
#include "sys/posix/look_ahead.h"
#include "sys/system.h"

namespace sys {

namespace {

constexpr int kAnsweredAhead = -2;  // the probe's `fd` while it answers from the look-ahead

// The probe open now: one at a time.
const DirSearch* ProbedListing;
const EntryFacts* ProbedFacts;

int OpenEntry(const DirSearch& listing) {
  int dir_fd = ListingDescriptor(listing);
  if (!listing.regular || dir_fd < 0) return -1;
  return openat(dir_fd, listing.name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

}  // namespace

bool OpenProbe(ProbeFile& file, const DirSearch& listing, Text, bool will_read) {
  file.fd = -1;
  file.size = listing.size;
  if (!will_read) return true;
  const EntryFacts* facts = CurrentFacts(listing);
  if (facts != nullptr) AwaitTrailer(*facts);
  if (facts != nullptr && facts->trailer_size >= 0) {
    ProbedListing = &listing;
    ProbedFacts = facts;
    file.fd = kAnsweredAhead;
  } else {
    file.fd = OpenEntry(listing);
  }
  return true;
}

FileSize ProbeSize(ProbeFile& file) {
  return file.size;
}

size_t ProbeReadAt(ProbeFile& file, FileSize offset, char* buffer, size_t count) {
  if (file.fd == kAnsweredAhead) {
    if (count == kTrailerSize && offset + kTrailerSize == file.size) {
      size_t got = static_cast<size_t>(ProbedFacts->trailer_size);
      CopyBytes(buffer, ProbedFacts->trailer, got);
      return got;
    }
    file.fd = OpenEntry(*ProbedListing);  // any other read goes to the file itself
  }
  if (file.fd < 0) return 0;
  ssize_t got = pread(file.fd, buffer, count, static_cast<off_t>(offset));
  return got > 0 ? static_cast<size_t>(got) : 0;
}

void CloseProbe(ProbeFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
}

}  // namespace sys
