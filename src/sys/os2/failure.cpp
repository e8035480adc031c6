// The failure report of the OS/2 build: the exception report, naming the failure and the
// code that met it; then the failure number as the exit status, so that no caller takes
// a failed run for a complete one.
#include "run/failure_report.h"
#include "sys/system.h"

namespace sys {

// A write that fails counts as failure 101, as in the DOS build.
static const ULONG kWriteFailure = 101;

static ULONG StatusFor(Failure failure, uint32_t code) {
  bool has_code = failure == Failure::kCreateIndex || failure == Failure::kCloseIndex;
  return has_code && code != NO_ERROR ? code : kWriteFailure;
}

void Fail(Failure failure, uint32_t code) {
  const char* what = failure == Failure::kCreateIndex ? kFileNotFoundText : kInOutErrorText;
  uintptr_t caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  ReportException(what, static_cast<uint32_t>(caller));
  DosExit(EXIT_PROCESS, StatusFor(failure, code));
}

}  // namespace sys
