// Start-up and end of the program on DOS, after the assembly entry has set up the
// stack and cleared the bss.
#include "run/main_block.h"
#include "sys/dos/command_tail.h"
#include "sys/dos/dos_calls.h"
#include "sys/system.h"

extern "C" [[noreturn]] void DosMain() {
  sys::ReadCommandTail();
  RunProgram();
}

namespace sys {

void Exit(int status) {
  dos::Terminate(static_cast<uint8_t>(status));
}

}  // namespace sys
