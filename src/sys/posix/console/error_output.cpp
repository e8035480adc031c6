#include "sys/posix/console/error_output.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run/console.h"
#include "sys/system.h"

namespace sys {

void WriteErrorText(const char* utf8) {
  TranscodeConsoleText(utf8, ConsoleCharset, WriteErrorOutput);
}

// Where standard error is the very file or terminal that shows the progress marks, a report
// written behind them would be glued to their row.
static bool ErrorsJoinTheConsole() {
  struct stat console, errors;
  return fstat(STDOUT_FILENO, &console) == 0 && fstat(STDERR_FILENO, &errors) == 0 &&
         console.st_dev == errors.st_dev && console.st_ino == errors.st_ino;
}

void BeginErrorLine() {
  if (ErrorsJoinTheConsole()) EndRowOfMarks();
}

const char* ReasonFor(int code) {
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
    case ENOMEM:
      return "Nicht gen\u00fcgend Speicher";
    case EAGAIN:
      return "Die Ressource ist zur Zeit nicht verf\u00fcgbar";
    case ENXIO:
      return "Keine regul\u00e4re Datei";
    case EPIPE:
      return "Daten\u00fcbergabe unterbrochen (broken pipe)";
    default:
      return "Systemfehler";
  }
}

// Control bytes in a name would move the cursor or retitle the terminal.
void WriteShownName(Text path) {
  size_t plain_from = 0;
  for (size_t i = 0; i < path.size; ++i) {
    unsigned char byte = static_cast<unsigned char>(path.data[i]);
    if (byte >= 0x20 && byte != 0x7F) continue;
    WriteErrorOutput(Text{path.data + plain_from, i - plain_from});
    WriteErrorOutput(Text{"?", 1});
    plain_from = i + 1;
  }
  WriteErrorOutput(Text{path.data + plain_from, path.size - plain_from});
}

}  // namespace sys
