// The failure report on a POSIX system: one German line that names what failed, the
// file and the system's reason; the status is the failure number.
#include "run/console.h"
#include "run/failure_report.h"
#include "run/globals.h"
#include "sys/posix/error_output.h"
#include "sys/system.h"

namespace sys {

static const char* ActionFor(Failure failure) {
  switch (failure) {
    case Failure::kCreateIndex:
      return "kann nicht angelegt werden";
    case Failure::kWriteIndex:
      return "kann nicht geschrieben werden";
    default:
      return "kann nicht geschlossen werden";
  }
}

void Fail(Failure failure, uint32_t code) {
  WriteConsoleText("FEHLER: Die Indexdatei \u201e");
  WriteConsole(TT.IndexFileName);
  WriteConsoleText("\u201c ");
  WriteConsoleText(ActionFor(failure));
  WriteConsoleText(": ");
  WriteConsoleLine(ReasonFor(static_cast<int>(code)));
  uint32_t status = FailureNumber(failure, code);
  Exit(status >= 1 && status <= 255 ? static_cast<int>(status) : 1);
}

}  // namespace sys
