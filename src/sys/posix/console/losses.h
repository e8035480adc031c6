// What a run leaves out of its page: each folder, entry or tag named once on standard error
// with the reason, counted, and summed up in a closing line; and the run's status says so
// (kIncompleteStatus), so that a script or a cron job can tell a page that lacks something
// from a whole one even where nobody reads standard error.
#pragma once

#include "text/text.h"

namespace sys {

// A folder below the source whose entries, or the rest of them, are left out.
void ReportFolderLeftOut(Text path, int code);

// The entry `name` of the folder at `dir_path`, shown with size 0 and no tags: its status
// could not be asked.
void ReportEntryNotStated(Text dir_path, Text name, int code);

// A file listed without the tags it may hold: `reason` says why they could not be read.
void ReportTagsNotRead(Text path, const char* reason);

}  // namespace sys
