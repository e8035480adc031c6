// The file probe on DOS: the file is opened by its path for reading, its length taken by
// moving to its end; an MP3 file's trailer is read after one more move.
#include "sys/dos/dos_calls.h"
#include "sys/system.h"
#include "tags/id3v1.h"
#include "text/zero_ended.h"

namespace sys {

bool OpenProbe(ProbeFile& file, const DirSearch&, Text path, bool) {
  file.open = false;
  file.size = 0;
  static char zero_ended[kPathCapacity];
  if (!CopyZeroEnded(path, zero_ended)) return false;
  dos::Result opened = dos::OpenForReading(zero_ended);
  if (opened.failed) return false;
  file.open = true;
  file.handle = opened.value;
  dos::Position end = dos::Seek(file.handle, dos::Origin::kEnd, 0);
  file.size = end.failed ? 0 : end.value;
  return true;
}

FileSize ProbeSize(ProbeFile& file) {
  return file.size;
}

static size_t ReadAt(ProbeFile& file, FileSize offset, char* buffer, size_t count) {
  if (!file.open || dos::Seek(file.handle, dos::Origin::kStart, offset).failed) return 0;
  dos::Result read = dos::ReadFile(file.handle, buffer, static_cast<uint16_t>(count));
  return read.failed ? 0 : read.value;
}

void ReadTrailer(ProbeFile& file, FileSize size, char* trailer) {
  ReadAt(file, size - kTrailerSize, trailer, kTrailerSize);
}

void CloseProbe(ProbeFile& file) {
  if (file.open) dos::CloseFile(file.handle);
  file.open = false;
}

}  // namespace sys
