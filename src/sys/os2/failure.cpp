// The failure report of the OS/2 build: the exception report, naming the failure and the
// code that met it; then the failure number as the exit status, so that no caller takes
// a failed run for a complete one.
#include "run/failure_report.h"
#include "sys/system.h"

namespace sys {

void Fail(Failure failure, Text name, uint32_t code) {
  uintptr_t caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  ReportException(failure, name, static_cast<uint32_t>(caller));
  DosExit(EXIT_PROCESS, FailureNumber(failure, code));
}

}  // namespace sys
