// The failure report on a POSIX system: one German line on standard error that names what
// failed, the file and the system's reason; the status says what became of the page.
#include "sys/posix/console/error_output.h"
#include "sys/posix/console/statuses.h"
#include "sys/system.h"

namespace sys {

int StatusOf(Failure failure) {
  switch (failure) {
    case Failure::kSourceDir:
      return kSourceStatus;
    case Failure::kCreateIndex:
    case Failure::kWriteIndex:
    case Failure::kCloseIndex:
      return kPageStatus;
    case Failure::kConsole:
      return kConsoleStatus;
    case Failure::kStack:
      return kSystemStatus;
  }
  return kSystemStatus;
}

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
  BeginErrorLine();
  WriteErrorText(SubjectFor(failure));
  WriteShownName(name);
  WriteErrorText("\u201c ");
  WriteErrorText(ActionFor(failure));
  WriteErrorText(": ");
  WriteErrorText(ReasonFor(static_cast<int>(code)));
  WriteErrorOutput(TextOf(ConsoleLineEnd));
  Exit(StatusOf(failure));
}

}  // namespace sys
