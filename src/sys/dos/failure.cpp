// The failure report on DOS: "Runtime error NNN at SSSS:OOOO." with the address of the
// call that failed, then the failure number as the exit status.
#include "run/failure_report.h"
#include "sys/dos/dos_calls.h"
#include "sys/system.h"

namespace sys {

static uint16_t CodeSegment() {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  return cs;
}

// The report goes to the console, whose own failure comes back here: then the run ends
// with the number of the report under way.
void Fail(Failure failure, Text, uint32_t code) {
  static uint32_t number_under_way;
  if (number_under_way != 0) dos::Terminate(static_cast<uint8_t>(number_under_way));
  number_under_way = FailureNumber(failure, code);
  uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  ReportRuntimeError(number_under_way, CodeSegment(), offset);
  dos::Terminate(static_cast<uint8_t>(number_under_way));
}

}  // namespace sys
