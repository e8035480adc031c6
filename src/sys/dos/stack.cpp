#include "sys/dos/stack.h"

#include "sys/system.h"

extern "C" char StackLimit[];  // the stack's lowest byte, from the linker script

namespace sys {

// Room for one more level of the walk and the deepest chain of calls below it: an
// entry, its annotation and the probe's name test take about 2.5 KB (-fstack-usage);
// the rest is margin for what the compiler may change.
static const uint16_t kLevelReserve = 4096;

static uint16_t StackPointer() {
  uint16_t sp;
  asm volatile("movw %%sp, %0" : "=r"(sp));
  return sp;
}

void CheckStackRoom() {
  uint16_t limit = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(StackLimit));
  if (StackPointer() - limit < kLevelReserve) Fail(Failure::kStack, Text{"", 0}, 202);
}

}  // namespace sys
