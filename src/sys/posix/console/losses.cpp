#include "sys/posix/console/losses.h"

#include <errno.h>

#include "sys/posix/console/error_output.h"
#include "sys/system.h"

namespace sys {

namespace {

// Set on the walk's thread alone, where every report is made.
bool LeftOutAnything = false;

// A path shown as the system reads it, each run of '/' as one: the walk's paths below a
// source of "/", or of one given with a '/' at its end, hold two in a row.
void WriteShownPath(Text path) {
  size_t from = 0;
  for (size_t i = 1; i < path.size; ++i) {
    if (path.data[i] != '/' || path.data[i - 1] != '/') continue;
    WriteShownName(Text{path.data + from, i - from});
    from = i + 1;
  }
  WriteShownName(Text{path.data + from, path.size - from});
}

// One line: the subject, its path shown safely (with `name` below it, where the path alone
// is not the whole of it), what happens to it and why. The status turns before the line is
// written: a standard error that is closed or full must not hide the loss.
void Report(const char* subject, Text path, Text name, const char* outcome, const char* reason) {
  LeftOutAnything = true;
  WriteErrorText(subject);
  WriteShownPath(path);
  if (name.size > 0) {
    if (path.size == 0 || path.data[path.size - 1] != '/') WriteErrorOutput(Text{"/", 1});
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
