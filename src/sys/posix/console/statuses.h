// Every status a run can end with on Linux, one meaning each, so that a script can tell
// from the status alone what became of the page. They keep clear of the statuses that
// mean something else already: 1 is the usage, 126 and 127 are the shell's, 128 and more
// are a signal's; 66, 71, 73 and 74 are the ones sysexits.h gives these failures.
#pragma once

#include "sys/system.h"

namespace sys {

// The page holds everything below the source, or the help or version asked for is shown.
constexpr int kCompleteStatus = 0;
// No argument at all: the usage on standard error.
constexpr int kUsageStatus = 1;
// The source cannot be listed: the run ends before the page is touched.
constexpr int kSourceStatus = 66;
// What every run needs from the system is refused before the run begins.
constexpr int kSystemStatus = 71;
// The page cannot be made, written, closed or put in place: the one that stood there stays.
constexpr int kPageStatus = 73;
// Standard output cannot be written, though what the run made is whole.
constexpr int kConsoleStatus = 74;
// The page is written, but something named on standard error is missing from it.
constexpr int kIncompleteStatus = 200;
// Ended by a signal (SIGINT, SIGTERM, SIGHUP): this and the signal's number.
constexpr int kInterruptedStatus = 128;

// The status of a run ended by `failure`.
int StatusOf(Failure failure);

}  // namespace sys
