// A link is the entry's path without its first three bytes: for a source on a drive
// (C:\MP3), the path from the root of that drive, where the page is meant to lie.
#include "sys/system.h"

namespace sys {

LinkBase LinkBaseFor(Text, Text) {
  return LinkBase{Text{"", 0}, 3};
}

}  // namespace sys
