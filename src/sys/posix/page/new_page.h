// The page is written into a new file beside the one it replaces and put in its place only
// once every byte is written and the file closed: a run that fails or is interrupted leaves
// the old page as it stood, and a reader never sees half a page.
#pragma once

#include <stdint.h>

#include "text/text.h"

namespace sys {

// Makes the new file for the page at `name` (a link there keeps pointing where it points,
// and the page it names is replaced); gives its descriptor. Where no page stands yet, an
// empty file takes its name meanwhile, so that a walk of its folder lists the page under
// that name. A path that names anything but a regular file is refused. Failures end the
// run with the create report.
int BeginNewPage(Text name);

// The new file closed and put in place of the old page; failures end the run.
void PutNewPageInPlace();

// The name the new file has, while the walk runs, in the folder that is `inode` of the file
// system `device`; null where it has none there (an unnamed file, or another folder). The
// walk must not list it. Known by the folder's own identity and the name the run made, which
// every file system keeps: a listing's inode numbers may be made up (FUSE without use_ino).
// Set before the walk starts, only read afterwards.
const char* NewPageNameIn(uint64_t device, uint64_t inode);

// Removes what the run made and has not put in place: the new file's name and the empty
// file that held the page's. Async-signal-safe; nothing once the page stands in place.
void DiscardNewPage();

// Whether the run has begun a page that is not yet in place: the old one still stands.
// Async-signal-safe.
bool NewPagePending();

// The index path as given, for reports.
Text NewPageName();

}  // namespace sys
