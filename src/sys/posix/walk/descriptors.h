// How many more descriptors the process may open: its limit less those already open, so
// that descriptors inherited from the caller are counted as taken.
#pragma once

namespace sys {

unsigned FreeDescriptors();

}  // namespace sys
