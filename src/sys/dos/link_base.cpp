// Links on DOS drop the drive and its first backslash ("C:\"): the page then indexes
// its drive from the root, wherever on it the source lies.
#include "sys/system.h"

namespace sys {

LinkBase LinkBaseFor(Text, Text) {
  return LinkBase{Text{"", 0}, 3};
}

}  // namespace sys
