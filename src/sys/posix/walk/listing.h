// What the POSIX probe needs of the listing: the open folder of an entry.
#pragma once

#include "sys/system.h"

namespace sys {

// The regular file of the current entry of `search`, for reading, as OpenRegularFile opens
// one, checked to be the file listed; -1 with errno where it cannot be opened, is no longer
// that file, or its folder cannot be opened again.
int OpenListedFile(const DirSearch& search);

// Gives up the descriptor of the shallowest open level but `keep`, which is opened again
// when the walk gets back to it; false when there is none to give up.
bool FreeADescriptor(const DirSearch* keep);

}  // namespace sys
