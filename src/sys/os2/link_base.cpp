// Links on OS/2 are the path without its drive: the page is meant to lie at the root of
// the drive it indexes, so the first three bytes ("C:\") go, whatever they are.
#include "sys/system.h"

namespace sys {

LinkBase LinkBaseFor(Text, Text) {
  return LinkBase{Text{"", 0}, 3};
}

}  // namespace sys
