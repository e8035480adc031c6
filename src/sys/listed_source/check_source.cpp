// Whether the source directory can be listed, on the systems whose listing service answers
// that itself: its first request, closed again at once. A code of the build's
// kEmptyListingCodes (target.h) is an existing folder that holds nothing, such as the root
// of an empty drive, which has no "." entry.
#include "sys/system.h"

namespace sys {

int CheckSourceDir(Text path) {
  DirSearch search;
  int status = FindFirstEntry(search, nullptr, path, Text{"", 0}, kListedAttributes);
  CloseSearch(search);
  for (int empty : kEmptyListingCodes) {
    if (status == empty) return 0;
  }
  return status;
}

}  // namespace sys
