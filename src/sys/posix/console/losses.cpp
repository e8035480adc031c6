#include "sys/posix/console/losses.h"

#include <errno.h>

#include "sys/posix/console/error_output.h"
#include "sys/system.h"

namespace sys {

namespace {

// Set on the walk's thread alone, where every report is made.
bool LeftOutAnything = false;

// One line: the subject, its path shown safely (with `name` below it, where the path alone
// is not the whole of it), what happens to it and why. The status turns before the line is
// written: a standard error that is closed or full must not hide the loss.
void Report(const char* subject, Text path, Text name, const char* outcome, const char* reason) {
  LeftOutAnything = true;
  WriteErrorText(subject);
  WriteShownName(path);
  if (name.size > 0) {
    WriteErrorOutput(Text{"/", 1});
    WriteShownName(name);
  }
  WriteErrorText(outcome);
  WriteErrorText(reason);
  WriteErrorOutput(TextOf(ConsoleLineEnd));
}

}  // namespace

void ReportFolderLeftOut(Text path, int code) {
  Report("WARNUNG: Das Verzeichnis \u201e", path, Text{"", 0},
         "\u201c wird ausgelassen: ", ReasonFor(code));
}

void ReportEntryNotStated(Text dir_path, Text name, int code) {
  Report("WARNUNG: Der Eintrag \u201e", dir_path, name,
         "\u201c wird ohne Gr\u00f6\u00dfe gezeigt: ", ReasonFor(code));
}

void ReportTagsNotRead(Text path, const char* reason) {
  Report("WARNUNG: Die Tags der Datei \u201e", path, Text{"", 0}, "\u201c fehlen: ", reason);
}

// The folder's path and the name apart: the whole path is what cannot be held.
void LeaveOutEntry(Text dir_path, Text name) {
  Report("WARNUNG: Der Eintrag \u201e", dir_path, name,
         "\u201c wird ausgelassen: ", ReasonFor(ENAMETOOLONG));
}

int CompletedStatus() {
  return LeftOutAnything ? kIncompleteStatus : 0;
}

}  // namespace sys
