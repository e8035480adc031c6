// Console output on OS/2: standard output, handle 1. A console that fails is ignored.
#include "sys/system.h"

namespace sys {

void WriteConsole(Text bytes) {
  while (bytes.size > 0) {
    ULONG written = 0;
    APIRET rc = DosWrite(HFILE_STDOUT, bytes.data, static_cast<ULONG>(bytes.size), &written);
    if (rc != NO_ERROR || written == 0) return;
    bytes.data += written;
    bytes.size -= written;
  }
}

// This system's programs say what went wrong on the console, as the rest of their output.
void WriteErrorOutput(Text bytes) {
  WriteConsole(bytes);
}

}  // namespace sys
