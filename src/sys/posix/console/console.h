// The console's part in the run's status on a POSIX system.
#pragma once

namespace sys {

// The status a run that would end with `status` ends with once the console is asked: where
// standard output failed, a line on standard error names the reason, and a run that would
// have been a success says so in its status. A failure's status, or an incomplete page's,
// stands: it says more of the page.
int StatusAfterConsole(int status);

}  // namespace sys
