// The index file on DOS: created (or emptied) by 3Ch, written by 40h, closed by 3Eh.
#include "sys/dos/dos_calls.h"
#include "sys/system.h"
#include "text/zero_ended.h"

namespace sys {

// Its name, for the report of a failure.
static Text IndexName;
static uint16_t IndexHandle;

void CreateIndexFile(Text name) {
  IndexName = name;
  static char path[kPathCapacity];
  if (!CopyZeroEnded(name, path)) Fail(Failure::kCreateIndex, IndexName, dos::kPathNotFound);
  dos::Result result = dos::CreateFile(path);
  if (result.failed) Fail(Failure::kCreateIndex, IndexName, result.value);
  IndexHandle = result.value;
}

// DOS reports a full disk by writing fewer bytes than asked, not by an error.
void WriteIndexFile(Text bytes) {
  if (bytes.size == 0) return;
  dos::Result result = dos::WriteFile(IndexHandle, bytes);
  if (result.failed || result.value != bytes.size)
    Fail(Failure::kWriteIndex, IndexName, result.value);
}

void CloseIndexFile() {
  dos::Result result = dos::CloseFile(IndexHandle);
  if (result.failed) Fail(Failure::kCloseIndex, IndexName, result.value);
}

}  // namespace sys
