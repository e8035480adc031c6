// Directory listing on DOS: find first (4Eh) and find next (4Fh) into the level's own
// find record. DOS holds a listing's state in the record the transfer area points at,
// so the area is pointed at the requesting level's record before every request; that
// keeps the nested listings of the walk apart.
#include "sys/dos/dos_calls.h"
#include "sys/dos/stack.h"
#include "sys/system.h"
#include "text/zero_ended.h"

namespace sys {

static const char kEveryEntry[] = "\\*.*";

static int StatusOf(dos::Result result) {
  return result.failed ? result.value : 0;
}

// The pattern is needed only while DOS starts the listing, so one buffer serves all
// levels. A path too long for it lists nothing rather than another directory.
int FindFirstEntry(DirSearch& search, DirSearch*, Text path, Text, uint8_t attributes) {
  CheckStackRoom();
  static char pattern[kPathCapacity + sizeof kEveryEntry];
  if (!CopyZeroEnded(path, TextOf(kEveryEntry), pattern)) return dos::kPathNotFound;
  dos::SetTransferArea(&search);
  return StatusOf(dos::FindFirst(pattern, attributes));
}

int FindNextEntry(DirSearch& search) {
  dos::SetTransferArea(&search);
  return StatusOf(dos::FindNext());
}

// DOS holds nothing for a listing outside its record.
void CloseSearch(DirSearch&) {}

Text EntryName(const DirSearch& search) {
  size_t size = 0;
  while (size < sizeof search.name && search.name[size] != 0) ++size;
  return Text{search.name, size};
}

uint8_t EntryAttributes(const DirSearch& search) {
  return search.attributes;
}

}  // namespace sys
