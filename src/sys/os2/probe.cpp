// The file probe on OS/2: every file is opened for its length, which the system tells by
// moving to the end; an MP3 file is then read at its last 128 bytes. Nothing is locked.
#include "sys/system.h"
#include "tags/id3v1.h"
#include "text/zero_ended.h"

namespace sys {

// DosSetFilePtr moves by a signed 32-bit distance: a position past 2 GiB takes two moves.
static const LONG kLongestMove = 0x7FFFFFFF;

static bool MoveTo(HFILE handle, FileSize offset) {
  ULONG method = FILE_BEGIN;
  do {
    LONG distance =
        offset > static_cast<FileSize>(kLongestMove) ? kLongestMove : static_cast<LONG>(offset);
    ULONG position = 0;
    if (DosSetFilePtr(handle, distance, method, &position) != NO_ERROR) return false;
    offset -= static_cast<FileSize>(distance);
    method = FILE_CURRENT;
  } while (offset > 0);
  return true;
}

bool OpenProbe(ProbeFile& file, const DirSearch&, Text path, bool) {
  static char zero_ended[kPathCapacity];
  file.open = false;
  if (!CopyZeroEnded(path, zero_ended)) return false;
  ULONG action = 0;
  APIRET rc = DosOpen(zero_ended, &file.handle, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT, nullptr);
  file.open = rc == NO_ERROR;
  return file.open;
}

FileSize ProbeSize(ProbeFile& file) {
  ULONG end = 0;
  if (!file.open || DosSetFilePtr(file.handle, 0, FILE_END, &end) != NO_ERROR) return 0;
  return end;
}

static size_t ReadAt(ProbeFile& file, FileSize offset, char* buffer, size_t count) {
  ULONG got = 0;
  if (!file.open || !MoveTo(file.handle, offset)) return 0;
  if (DosRead(file.handle, buffer, static_cast<ULONG>(count), &got) != NO_ERROR) return 0;
  return got;
}

void ReadTrailer(ProbeFile& file, FileSize size, char* trailer) {
  ReadAt(file, size - kTrailerSize, trailer, kTrailerSize);
}

void CloseProbe(ProbeFile& file) {
  if (file.open) DosClose(file.handle);
  file.open = false;
}

}  // namespace sys
