// What a user is told about the page when it is written whole but not as they would expect:
// a line on standard error that leaves the run's status as it is.
#pragma once

#include "text/text.h"

namespace sys {

// "WARNUNG: Die Indexdatei „name“ <outcome>: <the reason for code>".
void WarnOfPage(Text name, const char* outcome, int code);

}  // namespace sys
