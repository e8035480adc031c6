// Directory listing on OS/2: each level of the walk has its own search handle and asks
// for one entry at a time, so that the nested listings never disturb one another.
#include "sys/system.h"
#include "text/zero_ended.h"

namespace sys {

// The pattern of every entry of a directory. Only needed while DosFindFirst runs.
static char Pattern[kPathCapacity];

static int Delivered(APIRET rc, ULONG count) {
  if (rc != NO_ERROR) return static_cast<int>(rc);
  return count == 1 ? 0 : static_cast<int>(ERROR_NO_MORE_FILES);
}

int FindFirstEntry(DirSearch& search, DirSearch*, Text path, Text, uint8_t attributes) {
  search.open = false;
  if (!CopyZeroEnded(path, TextOf("\\*.*"), Pattern)) return ERROR_FILENAME_EXCED_RANGE;
  search.handle = HDIR_CREATE;
  ULONG count = 1;
  APIRET rc = DosFindFirst(Pattern, &search.handle, attributes, &search.found, sizeof search.found,
                           &count, FIL_STANDARD);
  search.open = rc == NO_ERROR;  // on any other code the system allocated no handle
  return Delivered(rc, count);
}

int FindNextEntry(DirSearch& search) {
  if (!search.open) return ERROR_NO_MORE_FILES;
  ULONG count = 1;
  APIRET rc = DosFindNext(search.handle, &search.found, sizeof search.found, &count);
  return Delivered(rc, count);
}

void CloseSearch(DirSearch& search) {
  if (search.open) DosFindClose(search.handle);
  search.open = false;
}

Text EntryName(const DirSearch& search) {
  return Text{search.found.achName, search.found.cchName};
}

uint8_t EntryAttributes(const DirSearch& search) {
  return static_cast<uint8_t>(search.found.attrFile & 0xFF);
}

}  // namespace sys
