// Whether the walk may list the page's folder: only then must the page's name stand while
// the walk runs, so that the page lists itself.
#pragma once

namespace sys {

// False only where the folder `folder_fd` is known to lie outside the source: neither the
// source nor a folder below it on the way up from it, and no mount below the source
// through which the walk could reach it otherwise. True where anything is in doubt.
bool MayBeWalked(int folder_fd);

}  // namespace sys
