// The index file on Windows: created or emptied, written in the order of the document,
// readable by others meanwhile.
#include "sys/system.h"
#include "sys/win32/kernel32.h"
#include "text/zero_ended.h"

namespace sys {

// Its name, for the report of a failure.
static Text IndexName;
static win32::Handle IndexHandle;

void CreateIndexFile(Text name) {
  IndexName = name;
  char path[win32::kMaxPath];
  if (!CopyZeroEnded(name, path))
    Fail(Failure::kCreateIndex, IndexName, win32::kErrorFilenameExcedRange);
  IndexHandle = win32::CreateFileA(path, win32::kGenericWrite, win32::kFileShareRead, nullptr,
                                   win32::kCreateAlways, win32::kFileAttributeNormal, nullptr);
  if (!win32::IsValid(IndexHandle)) Fail(Failure::kCreateIndex, IndexName, win32::GetLastError());
}

void WriteIndexFile(Text bytes) {
  while (bytes.size > 0) {
    win32::Dword written = 0;
    if (!win32::WriteFile(IndexHandle, bytes.data, bytes.size, &written, nullptr) || written == 0) {
      Fail(Failure::kWriteIndex, IndexName, win32::GetLastError());
    }
    bytes.data += written;
    bytes.size -= written;
  }
}

void CloseIndexFile() {
  if (!win32::CloseHandle(IndexHandle))
    Fail(Failure::kCloseIndex, IndexName, win32::GetLastError());
}

}  // namespace sys
