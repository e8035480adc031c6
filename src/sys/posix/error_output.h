// Standard error on Linux: what went wrong, apart from the progress on standard output, so
// that `tolvane … > log` still shows it and a script can tell the two apart.
#pragma once

#include "text/text.h"

namespace sys {

void WriteErrorOutput(Text bytes);
void WriteErrorText(const char* utf8);  // one of our texts, in the console's set

// The system's reason for `code`, in German.
const char* ReasonFor(int code);

// A folder below the source whose entries are left out: named once, with the reason. Bytes
// that would steer a terminal are shown as "?".
void ReportFolderLeftOut(Text path, int code);

}  // namespace sys
