// The hidden names a run gives its new file where the file system makes no unnamed files,
// and what runs that were killed (SIGKILL, a power loss) left under such names. Each run
// holds a lock on its new file until it is in place, so that a later run can tell the file
// of a run that still goes on from one that nobody will ever put in place.
#pragma once

#include <limits.h>

namespace sys {

// ".tolvane-PID-N.tmp", the `attempt`th name this process tries.
void ChooseHiddenName(int attempt, char (&name)[NAME_MAX + 1]);

// Locks the new file `fd` for as long as the process holds it open; false where another
// holds a lock on it already: it is no file of this run's making.
bool LockNewFile(int fd);

// Removes, from the folder `folder_fd`, every file under a hidden name that is this user's
// and that no run holds: so that no page lists them and they take no room. Nothing else,
// and nothing where the folder cannot be read.
void RemoveLeftovers(int folder_fd);

}  // namespace sys
