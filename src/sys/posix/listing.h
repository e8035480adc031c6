// What the POSIX probe needs of the listing: the open folder of an entry.
#pragma once

#include "sys/system.h"

namespace sys {

int ListingDescriptor(const DirSearch& search);  // -1 when it is not open

}  // namespace sys
