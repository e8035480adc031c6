// The systems whose own programs leave out, without a word, what they cannot list: DOS,
// Windows and OS/2. A drive's root holds folders no user may list, and a page of it is
// still whole for them.
#include "sys/system.h"

namespace sys {

int CompletedStatus() {
  return 0;
}

void LeaveOutEntry(Text, Text, bool) {}

}  // namespace sys
