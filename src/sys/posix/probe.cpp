// The file probe on Linux. The size comes from the folder's record, and so does the trailer
// where it was read ahead; otherwise only an MP3 file is opened, relative to its folder, and
// only a regular file: opening a FIFO would hang the run, opening a device could make it act.
#include <fcntl.h>
#include <unistd.h>

#include "sys/posix/folder_record.h"
#include "sys/posix/listing.h"
#include "sys/system.h"

namespace sys {

namespace {

int OpenEntry(const DirSearch& listing) {
  int dir_fd = ListingDescriptor(listing);
  if (!listing.regular || dir_fd < 0) return -1;
  return openat(dir_fd, listing.name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

}  // namespace

bool OpenProbe(ProbeFile& file, const DirSearch& listing, Text, bool will_read) {
  file.fd = -1;
  file.size = listing.size;
  file.trailer = nullptr;
  file.no_id3v2 = false;
  file.listing = &listing;
  if (!will_read || listing.entry == nullptr) return true;
  switch (listing.entry->trailer) {
    case TrailerState::kRead:
      file.trailer = &listing.record->trailers[listing.entry->extra];
      file.no_id3v2 = listing.entry->no_id3v2;
      break;
    case TrailerState::kAsk:
      file.fd = OpenEntry(listing);
      break;
    case TrailerState::kNone:
      break;
  }
  return true;
}

FileSize ProbeSize(ProbeFile& file) {
  return file.size;
}

size_t ProbeReadAt(ProbeFile& file, FileSize offset, char* buffer, size_t count) {
  if (file.trailer != nullptr) {
    if (count == kTrailerSize && offset + kTrailerSize == file.size) {
      CopyBytes(buffer, file.trailer->bytes, file.trailer->got);
      return file.trailer->got;
    }
    file.trailer = nullptr;
    file.fd = OpenEntry(*file.listing);  // any other read goes to the file itself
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
