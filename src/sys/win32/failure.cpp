// The failure report on Windows: the exception report of the 32-bit builds, naming
// where in the program the failed operation was asked for; the status is the failure
// number, so that a caller never takes the incomplete document for a finished one.
#include "run/failure_report.h"
#include "sys/system.h"

namespace sys {

void Fail(Failure failure, Text name, uint32_t code) {
  uint32_t location =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  ReportException(failure, name, location);
  Exit(static_cast<int>(FailureNumber(failure, code)));
}

}  // namespace sys
