// What the POSIX probe needs of the listing: the open folder of an entry.
#pragma once

#include "sys/system.h"

namespace sys {

// The regular file of the current entry of `search`, for reading, as OpenRegularFile opens
// one, checked to be the file listed; -1 with errno where it cannot be opened, is no longer
// that file, or its folder cannot be opened again. Where descriptors run out, the walk's
// other levels give theirs up first, one by one.
int OpenListedFile(const DirSearch& search);

}  // namespace sys
