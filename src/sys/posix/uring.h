// One io_uring for the whole run, over the three system calls themselves: requests go
// into the submission ring, results come back in any order through the completion ring.
#pragma once

#include <linux/io_uring.h>
#include <stdint.h>

namespace sys {

// Sets up the ring with `files` direct descriptors; false where the system offers none.
bool OpenRing(unsigned entries, unsigned files);

// A cleared request to fill in; it goes to the system with the next SubmitAndWait.
io_uring_sqe& NewRequest(uint64_t tag);

// Hands the new requests over and waits until at least `results` have come back; false
// when the ring has failed, and its requests still out may never come back.
bool SubmitAndWait(unsigned results);

// The next result that has come back, if any.
bool NextResult(uint64_t& tag, int& result);

}  // namespace sys
