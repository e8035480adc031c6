// Console output through handle 1. A write that fails or falls short (standard output
// redirected to a full disk) ends the run like a failed write to the index file.
#include "sys/dos/dos_calls.h"
#include "sys/system.h"

namespace sys {

void WriteConsole(Text bytes) {
  if (bytes.size == 0) return;
  dos::Result result = dos::WriteFile(dos::kStandardOutput, bytes);
  if (result.failed || result.value != bytes.size)
    Fail(Failure::kConsole, Text{"", 0}, result.value);
}

// This system's programs say what went wrong on the console, as the rest of their output.
void WriteErrorOutput(Text bytes) {
  WriteConsole(bytes);
}

}  // namespace sys
