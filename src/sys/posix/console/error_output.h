// Standard error on Linux: what went wrong, apart from the progress on standard output, so
// that `tolvane … > log` still shows it and a script can tell the two apart.
#pragma once

#include "sys/system.h"
#include "text/text.h"

namespace sys {

// WriteErrorOutput (sys/system.h) writes to standard error here.
void WriteErrorText(const char* utf8);  // one of our texts, in the console's set

// Before a report's first word: where the reports and the progress marks share a terminal
// or a file, the row of marks ends first, so that each report begins a line of its own.
void BeginErrorLine();

// A path as given, with the bytes that would steer a terminal shown as "?".
void WriteShownName(Text path);

// The system's reason for `code`, in German.
const char* ReasonFor(int code);

}  // namespace sys
