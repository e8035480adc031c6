// The failure report on Windows: the exception report of the 32-bit builds, naming
// where in the program the failed operation was asked for; the status is the failure
// number, so that a caller never takes the incomplete document for a finished one.
#include "run/failure_report.h"
#include "sys/system.h"

namespace sys {

// A failed write counts as failure 101, as in the DOS build; so does a failure for
// which the system gave no reason, since 0 would read as success.
static const uint32_t kInOutFailure = 101;

static uint32_t StatusFor(Failure failure, uint32_t code) {
  return failure == Failure::kWriteIndex || code == 0 ? kInOutFailure : code;
}

void Fail(Failure failure, uint32_t code) {
  uint32_t location =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  ReportException(failure == Failure::kCreateIndex ? kFileNotFoundText : kInOutErrorText, location);
  Exit(static_cast<int>(StatusFor(failure, code)));
}

}  // namespace sys
