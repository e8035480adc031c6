// The console's part in the run's status on a POSIX system.
#pragma once

namespace sys {

// The status to end with, given the `status` the run would end with. Where standard output
// failed, a line on standard error names the reason, and a run that would have been a
// success ends with the console's failure instead. A failure's status, or an incomplete
// page's, stands: it says more about the page.
int StatusAfterConsole(int status);

}  // namespace sys
