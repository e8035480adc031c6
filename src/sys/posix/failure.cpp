// The failure report on a POSIX system: one German line that names what failed, the
// file and the system's reason; the status is the failure number.
#include <errno.h>

#include "run/console.h"
#include "run/failure_report.h"
#include "run/globals.h"
#include "sys/system.h"

namespace sys {

static const char* ReasonFor(uint32_t code) {
  switch (code) {
    case ENOENT:
      return "Datei oder Verzeichnis nicht gefunden";
    case EACCES:
      return "Zugriff verweigert";
    case EPERM:
      return "Operation nicht erlaubt";
    case ENOSPC:
      return "Kein Platz mehr auf dem Ger\u00e4t";
    case EDQUOT:
      return "Speicherplatzkontingent \u00fcberschritten";
    case EROFS:
      return "Dateisystem nur lesbar";
    case EISDIR:
      return "Ist ein Verzeichnis";
    case ENOTDIR:
      return "Ist kein Verzeichnis";
    case ENAMETOOLONG:
      return "Dateiname zu lang";
    case ELOOP:
      return "Zu viele Ebenen von symbolischen Links";
    case EFBIG:
      return "Datei zu gro\u00df";
    case EIO:
      return "Ein-/Ausgabefehler";
    case EMFILE:
    case ENFILE:
      return "Zu viele offene Dateien";
    default:
      return "Systemfehler";
  }
}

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
  WriteConsoleLine(ReasonFor(code));
  uint32_t status = FailureNumber(failure, code);
  Exit(status >= 1 && status <= 255 ? static_cast<int>(status) : 1);
}

}  // namespace sys
