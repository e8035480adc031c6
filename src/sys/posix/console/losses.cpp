#include "sys/posix/console/losses.h"

#include <errno.h>

#include "sys/posix/console/error_output.h"
#include "sys/posix/console/statuses.h"
#include "sys/posix/page/new_page.h"
#include "sys/system.h"
#include "text/str255.h"

namespace sys {

namespace {

// What a report says the page lacks, wholly or in part, for the closing line's count.
enum class Lacking { kFolder, kFile };

// What the page lacks, wholly or in part: counted on the walk's thread alone, where every
// report is made.
uint64_t FoldersLacking = 0;
uint64_t FilesLacking = 0;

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
// is not the whole of it), what happens to it and why. The loss is counted before the line
// is written: a standard error that is closed or full must not hide it.
void Report(Lacking lacking, const char* subject, Text path, Text name, const char* outcome,
            const char* reason) {
  ++(lacking == Lacking::kFolder ? FoldersLacking : FilesLacking);
  BeginErrorLine();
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

// "1 Ordner", "12.345 Dateien".
void WriteCount(uint64_t count, const char* one, const char* more) {
  WriteErrorOutput(TextOf(DigitTextOf(count, true)));
  WriteErrorText(count == 1 ? one : more);
}

// "WARNUNG: Die Indexdatei „…“ ist unvollständig: 3 Ordner und 12 Dateien fehlen ganz oder
// teilweise", with whichever of the two counts there is.
void ReportPageLacking() {
  BeginErrorLine();
  WriteErrorText("WARNUNG: Die Indexdatei \u201e");
  WriteShownName(NewPageName());
  WriteErrorText("\u201c ist unvollst\u00e4ndig: ");
  if (FoldersLacking > 0) WriteCount(FoldersLacking, " Ordner", " Ordner");
  if (FoldersLacking > 0 && FilesLacking > 0) WriteErrorText(" und ");
  if (FilesLacking > 0) WriteCount(FilesLacking, " Datei", " Dateien");
  bool one = FoldersLacking + FilesLacking == 1;
  WriteErrorText(one ? " fehlt ganz oder teilweise" : " fehlen ganz oder teilweise");
  WriteErrorOutput(TextOf(ConsoleLineEnd));
}

}  // namespace

void ReportFolderLeftOut(Text path, int code) {
  Report(Lacking::kFolder, "WARNUNG: Das Verzeichnis \u201e", path, Text{"", 0},
         "\u201c wird ausgelassen: ", ReasonFor(code));
}

void ReportEntryNotStated(Text dir_path, Text name, int code) {
  Report(Lacking::kFile, "WARNUNG: Der Eintrag \u201e", dir_path, name,
         "\u201c wird ohne Gr\u00f6\u00dfe gezeigt: ", ReasonFor(code));
}

void ReportTagsNotRead(Text path, const char* reason) {
  Report(Lacking::kFile, "WARNUNG: Die Tags der Datei \u201e", path, Text{"", 0},
         "\u201c fehlen: ", reason);
}

// The folder's path and the name apart: the whole path is what cannot be held.
void LeaveOutEntry(Text dir_path, Text name, bool folder) {
  Report(folder ? Lacking::kFolder : Lacking::kFile, "WARNUNG: Der Eintrag \u201e", dir_path, name,
         "\u201c wird ausgelassen: ", ReasonFor(ENAMETOOLONG));
}

int CompletedStatus() {
  if (FoldersLacking + FilesLacking == 0) return kCompleteStatus;
  ReportPageLacking();
  return kIncompleteStatus;
}

}  // namespace sys
