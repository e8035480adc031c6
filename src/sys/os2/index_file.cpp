// The index file on OS/2: created or emptied, written in the buffer's blocks, closed.
#include "sys/system.h"
#include "text/zero_ended.h"

namespace sys {

// Its name, for the report of a failure.
static Text IndexName;
static HFILE IndexHandle;

void CreateIndexFile(Text name) {
  IndexName = name;
  static char path[kPathCapacity];
  if (!CopyZeroEnded(name, path))
    Fail(Failure::kCreateIndex, IndexName, ERROR_FILENAME_EXCED_RANGE);
  ULONG action = 0;
  // Others may read it meanwhile: the probe does, when the index lies in the walked tree.
  APIRET rc = DosOpen(path, &IndexHandle, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                      OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_NOINHERIT, nullptr);
  if (rc != NO_ERROR) Fail(Failure::kCreateIndex, IndexName, rc);
}

// A write that stores fewer bytes than asked (a full disk) fails as well.
void WriteIndexFile(Text bytes) {
  ULONG written = 0;
  APIRET rc = DosWrite(IndexHandle, bytes.data, static_cast<ULONG>(bytes.size), &written);
  if (rc != NO_ERROR || written != bytes.size) Fail(Failure::kWriteIndex, IndexName, rc);
}

void CloseIndexFile() {
  APIRET rc = DosClose(IndexHandle);
  if (rc != NO_ERROR) Fail(Failure::kCloseIndex, IndexName, rc);
}

}  // namespace sys
