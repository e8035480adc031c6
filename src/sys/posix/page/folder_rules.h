// What the page's folder allows, asked before the walk so that a run learns then, not
// after it, that its page could not take the old one's place.
#pragma once

#include <sys/stat.h>

namespace sys {

// Whether the link `link` in the folder `folder` may be followed: the kernel's rule for
// links in a sticky folder everyone may write (fs.protected_symlinks), applied whether or
// not the system has it on, so that nobody's link there leads the run to a file of theirs.
bool MayFollowLink(const struct stat& folder, const struct stat& link);

// 0 where a new file of the folder `folder_fd` may be renamed over `old_page` (null where
// none stands): else EPERM, for a folder that is append-only or immutable, or sticky with a
// page of somebody else's.
int ReplaceRefusal(int folder_fd, const struct stat* old_page);

}  // namespace sys
