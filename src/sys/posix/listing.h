// What the POSIX probe needs of the listing: the open folder of an entry.
#pragma once

#include "sys/system.h"

namespace sys {

int ListingDescriptor(const DirSearch& search);  // -1 when it is not open

// Gives up the descriptor of the shallowest open level but `keep`, which is opened again
// when the walk gets back to it; false when there is none to give up.
bool FreeADescriptor(const DirSearch* keep);

}  // namespace sys
