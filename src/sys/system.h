// Everything the program needs from the system it runs on. Each folder beside this
// header implements it for one system; the build compiles exactly one of them, and its
// target.h supplies the types and constants below.
#pragma once

#include "tags/tagged_files.h"
#include "target.h"
#include "text/charset.h"
#include "text/text.h"

namespace sys {

// Build constants, defined by the target.
extern const char SystemTag[];       // as the banner shows it: "Linux", "Win95", "DOS", "OS/2"
extern const char ConsoleLineEnd[];  // "\r\n" on the systems of the console's code page
extern const Charset& NameCharset;   // the bytes of file names and command-line words
extern const Charset& ConsoleCharset;
extern const char* const ExtraHelpSwitches[];  // beyond the four of every build; ends with null
extern const char* const VersionSwitch;        // null where there is none
extern const char VersionText[];               // what the version switch shows
// What follows the row of progress marks when the run is done: a line end where the
// shell's prompt should start a line of its own, nothing where the cursor stays behind.
extern const char ProgressRowEnd[];
// The status a run ends with after the usage text a help switch asked for.
extern const int HelpStatus;
// Lines the system adds to the usage text, such as its exit statuses; ends with null.
extern const char* const UsageNotes[];

// The command line: the arguments after the program name, counted from 1.
size_t ArgumentCount();
Text Argument(size_t position);

// The console. Whether a failed write matters is the system's affair.
void WriteConsole(Text bytes);
// Where the program says what went wrong: standard error where the system's own programs
// keep it apart from their output, the console where they do not.
void WriteErrorOutput(Text bytes);

[[noreturn]] void Exit(int status);

// The index file. A failure ends the run with the system's failure report.
void CreateIndexFile(Text name);
void WriteIndexFile(Text bytes);
void CloseIndexFile();

// Where an entry's link starts: the text put before it and how many bytes of the
// entry's path it drops. Asked once, after the index file exists.
struct LinkBase {
  Text prefix;
  size_t skipped;
};
LinkBase LinkBaseFor(Text source_dir, Text index_file_name);

// Whether the source directory can be listed: 0 when it can (an empty one too), else the
// system's code. The walk lists the source afresh once the index file exists, so that a
// page made inside the source is listed too; a system may keep the folder open for it.
int CheckSourceDir(Text path);

// Asked of every listing: read-only, hidden, system, directory and archive entries,
// never the volume label.
constexpr uint8_t kListedAttributes = 0x37;
// The attribute of an entry that is a folder: the walk goes into it.
constexpr uint8_t kDirectoryAttribute = 0x10;

// The walk of the source the check found: begun once the index file exists, ended before
// it is closed. A system that lists ahead of the walk in threads of its own starts them at
// the beginning and has stopped them all by the end; the others do nothing here.
void BeginWalk();
void EndWalk();

// The directory listing. `path` is the directory's whole path (NUL follows its last
// byte); `name` its last component, empty for the source directory itself. A listing
// below another gets its parent's search, whose listing stays open meanwhile. The
// status is 0 while an entry was delivered.
int FindFirstEntry(DirSearch& search, DirSearch* parent, Text path, Text name, uint8_t attributes);
int FindNextEntry(DirSearch& search);
void CloseSearch(DirSearch& search);
Text EntryName(const DirSearch& search);
uint8_t EntryAttributes(const DirSearch& search);

// The probe of one file of the current listing entry. Open says whether the size is
// known; `will_read` tells the system whether the file's tags will be asked for.
bool OpenProbe(ProbeFile& file, const DirSearch& listing, Text path, bool will_read);
FileSize ProbeSize(ProbeFile& file);
// Into `trailer`, the last 128 bytes of the file, `size` bytes long and at least that long,
// where an ID3 version 1 tag would lie; bytes that cannot be read are left as they were.
void ReadTrailer(ProbeFile& file, FileSize size, char* trailer);
void CloseProbe(ProbeFile& file);

// The artist, title and album a tagged file's annotation shows, and how they are written: as
// stored (the 30-byte fields of the ID3 version 1 trailer, NUL fill and all) or decoded
// into UTF-8 text.
struct TagFields {
  Text artist, title, album;
  bool decoded;
};
// The tags of the file open as `file`, `size` bytes long, whose name says `format`; for a
// format that has one, `trailer` is its last 128 bytes where they are an ID3 version 1 tag,
// else null.
// False when the file has no tag to show, on a system that reads none of its format too.
// The fields hold until the next call.
bool ReadTagFields(ProbeFile& file, FileSize size, TagFormat format, const char* trailer,
                   TagFields& fields);

// The status of a run that wrote its page whole: 0 where the page holds everything below
// the source; where the system names what it left out, a status of its own once it has,
// and a closing word on what the page lacks.
int CompletedStatus();

// An entry of the folder at `dir_path` whose whole path the walk cannot hold: left out,
// and named where the system names what it leaves out; `folder` says whether it is one.
void LeaveOutEntry(Text dir_path, Text name, bool folder);

// How a run ends after a failed file operation: the build's report, then its status.
// `name` is the folder or file that failed, as the user gave it; empty for the console and
// the stack.
enum class Failure { kSourceDir, kCreateIndex, kWriteIndex, kCloseIndex, kConsole, kStack };
[[noreturn]] void Fail(Failure failure, Text name, uint32_t code);

}  // namespace sys
