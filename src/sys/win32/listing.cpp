// Directory listing on Windows: one search handle per level, so that the nested
// listings of the walk never disturb one another.
#include "sys/system.h"
#include "sys/win32/kernel32.h"
#include "text/zero_ended.h"

namespace sys {

// Every entry of a directory.
static const Text kEveryEntry = {"\\*.*", 4};

static int StatusOf(win32::Bool delivered) {
  return delivered ? 0 : static_cast<int>(win32::kErrorNoMoreFiles);
}

// The system's reason why no listing started; never 0, which would read as an entry.
static int FirstStatus(win32::Handle handle) {
  if (win32::IsValid(handle)) return 0;
  win32::Dword code = win32::GetLastError();
  return code != win32::kNoError ? static_cast<int>(code) : StatusOf(false);
}

int FindFirstEntry(DirSearch& search, DirSearch*, Text path, Text, uint8_t) {
  search.handle = win32::InvalidHandle();
  char pattern[win32::kMaxPath];
  if (!CopyZeroEnded(path, kEveryEntry, pattern)) {
    return static_cast<int>(win32::kErrorFilenameExcedRange);
  }
  search.handle = win32::FindFirstFileA(pattern, &search.entry);
  return FirstStatus(search.handle);
}

int FindNextEntry(DirSearch& search) {
  return StatusOf(win32::FindNextFileA(search.handle, &search.entry));
}

void CloseSearch(DirSearch& search) {
  if (win32::IsValid(search.handle)) win32::FindClose(search.handle);
}

Text EntryName(const DirSearch& search) {
  size_t size = 0;
  while (size < sizeof search.entry.name && search.entry.name[size] != 0) ++size;
  return Text{search.entry.name, size};
}

uint8_t EntryAttributes(const DirSearch& search) {
  return static_cast<uint8_t>(search.entry.attributes);
}

}  // namespace sys
