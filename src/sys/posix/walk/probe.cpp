// The file probe on Linux. The size comes from the folder's record, and so does the trailer
// where it was read ahead; otherwise only a tagged file is opened, without blocking, and read
// only where it is the regular file listed: reading a FIFO would hang the run, a device could
// act.
// A file whose tags cannot be read is named once, so that its entry without them is never
// taken for a file that has none.
#include <errno.h>
#include <unistd.h>

#include "sys/posix/console/error_output.h"
#include "sys/posix/console/losses.h"
#include "sys/posix/records/folder_record.h"
#include "sys/posix/walk/listing.h"
#include "sys/posix/walk/probe.h"
#include "sys/system.h"

namespace sys {

namespace {

void Failed(ProbeFile& file, int code) {
  if (file.failed) return;
  file.failed = true;
  ReportTagsNotRead(Text{file.path, file.path_size}, ReasonFor(code));
}

void OpenForReading(ProbeFile& file) {
  file.fd = OpenListedFile(*file.listing);
  if (file.fd < 0) Failed(file, errno);
}

}  // namespace

bool OpenProbe(ProbeFile& file, const DirSearch& listing, Text path, bool will_read) {
  file = ProbeFile{-1, listing.size, nullptr, &listing, path.data, path.size, false};
  if (!will_read || listing.entry == nullptr) return true;
  switch (listing.entry->read_ahead) {
    case ReadAheadState::kRead:
      file.read_ahead = &listing.record->read_aheads[listing.entry->extra];
      break;
    case ReadAheadState::kAsk:
      OpenForReading(file);
      break;
    case ReadAheadState::kNone:
      break;
  }
  return true;
}

FileSize ProbeSize(ProbeFile& file) {
  return file.size;
}

void ReadTrailer(ProbeFile& file, FileSize size, char* trailer) {
  if (file.read_ahead != nullptr) {
    CopyBytes(trailer, file.read_ahead->bytes, file.read_ahead->got);
  } else {
    ReadProbeAt(file, size - kTrailerSize, trailer, kTrailerSize);
  }
}

size_t ReadProbeAt(ProbeFile& file, FileSize offset, char* buffer, size_t count) {
  if (file.read_ahead != nullptr) {
    file.read_ahead = nullptr;
    OpenForReading(file);  // what was read ahead ends with the trailer
  }
  if (file.fd < 0) return 0;
  ssize_t got;
  do {
    got = pread(file.fd, buffer, count, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  if (got < 0) Failed(file, errno);
  return got > 0 ? static_cast<size_t>(got) : 0;
}

void CloseProbe(ProbeFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
}

}  // namespace sys
