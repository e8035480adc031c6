// The page is written into a new file beside the one it replaces and put in its place only
// once every byte is written and the file closed: a run that fails or is interrupted leaves
// the old page as it stood, and a reader never sees half a page.
#pragma once

#include <stdint.h>

#include "text/text.h"

namespace sys {

// Makes the new file for the page at `name` (a link there keeps pointing where it points,
// and the page it names is replaced, where the link may be followed); gives its descriptor.
// Where no page stands yet and the walk may list its folder, an empty file takes its name
// meanwhile, so that the page lists itself under that name. A path that names anything but
// a regular file is refused. Where the folder takes no new file, or lets none replace the
// page, a page that may be written is written in place instead, and standard error says so.
// Failures end the run with the create report.
int BeginNewPage(Text name);

// The new file synced, closed and put in place of the old page; failures end the run.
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

// How far the page is, for an interruption. Async-signal-safe.
enum class PageStage {
  kNone,         // not begun: no page touched
  kPending,      // a new file being written: the old page still stands
  kWrittenOver,  // the page itself being written over, incomplete
  kStands,       // the page is whole in its place: the run's work is done
};
PageStage NewPageStage();

// The index path as given, for reports.
Text NewPageName();

}  // namespace sys
