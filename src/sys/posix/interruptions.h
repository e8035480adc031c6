// An interrupted run (SIGINT, SIGTERM, SIGHUP) leaves the old page as it stood: what it
// made of the new one is removed, a word says so, and the status is 128 and the signal. One
// that comes once the new page stands ends the run as if it had not come.
#pragma once

namespace sys {

// Set up once, in the thread that starts the run and then only waits for it: that thread
// never takes an interruption itself, so that none comes while the run holds them.
void CatchInterruptions();

// On the run's thread: interruptions held while it makes what they would have to remove,
// so that none finds it half made.
void HoldInterruptions();
void AllowInterruptions();

}  // namespace sys
