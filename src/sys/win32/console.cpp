// Console output on the standard output handle. A console that fails or is gone is
// ignored.
#include "sys/system.h"
#include "sys/win32/kernel32.h"

namespace sys {

void WriteConsole(Text bytes) {
  win32::Handle out = win32::GetStdHandle(win32::kStdOutputHandle);
  while (bytes.size > 0) {
    win32::Dword written = 0;
    if (!win32::WriteFile(out, bytes.data, bytes.size, &written, nullptr) || written == 0) return;
    bytes.data += written;
    bytes.size -= written;
  }
}

// This system's programs say what went wrong on the console, as the rest of their output.
void WriteErrorOutput(Text bytes) {
  WriteConsole(bytes);
}

}  // namespace sys
