// Links on the systems of drive letters (DOS, Windows, OS/2) drop the drive and its first
// backslash ("C:\"), whatever they are: the page is meant to lie at the root of the drive
// it indexes, and its links lead from there, wherever on the drive the source lies.
#include "sys/system.h"

namespace sys {

LinkBase LinkBaseFor(Text, Text) {
  return LinkBase{Text{"", 0}, 3};
}

}  // namespace sys
