// The failure report on a POSIX system: one German line on standard error that names what
// failed, the file and the system's reason; the status is the failure number.
#include "run/failure_report.h"
#include "sys/posix/console/error_output.h"
#include "sys/system.h"

namespace sys {

// Whom the report is about: the source directory, or the index file.
static const char* SubjectFor(Failure failure) {
  return failure == Failure::kSourceDir ? "FEHLER: Das Quellverzeichnis \u201e"
                                        : "FEHLER: Die Indexdatei \u201e";
}

static const char* ActionFor(Failure failure) {
  switch (failure) {
    case Failure::kSourceDir:
      return "kann nicht gelesen werden";
    case Failure::kCreateIndex:
      return "kann nicht angelegt werden";
    case Failure::kWriteIndex:
      return "kann nicht geschrieben werden";
    default:
      return "kann nicht geschlossen werden";
  }
}

void Fail(Failure failure, Text name, uint32_t code) {
  WriteErrorText(SubjectFor(failure));
  WriteShownName(name);
  WriteErrorText("\u201c ");
  WriteErrorText(ActionFor(failure));
  WriteErrorText(": ");
  WriteErrorText(ReasonFor(static_cast<int>(code)));
  WriteErrorOutput(TextOf(ConsoleLineEnd));
  uint32_t status = FailureNumber(failure, code);
  Exit(status >= 1 && status <= 255 ? static_cast<int>(status) : 1);
}

}  // namespace sys
