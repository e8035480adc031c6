#include "fuzzed_system.h"

#include <cstdio>
#include <cstdlib>

#include "sys/system.h"

namespace sys {
namespace fuzzed {

Case Current;
Charset Names = kUtf8;
std::string Document;
int OpenSearches;
int OpenProbes;
bool ReadAnnounced;

}  // namespace fuzzed

using namespace fuzzed;

const char SystemTag[] = "Fuzz";
const char ConsoleLineEnd[] = "\r\n";
const Charset& NameCharset = Names;
const Charset& ConsoleCharset = kUtf8;
const char* const ExtraHelpSwitches[] = {nullptr};
const char* const VersionSwitch = nullptr;
const char VersionText[] = "";
const char ProgressRowEnd[] = "";
const int HelpStatus = 1;
const char* const UsageNotes[] = {nullptr};

// A call the entry writer has no business making.
[[noreturn]] static void Unexpected(const char* call) {
  std::fprintf(stderr, "unexpected call: %s\n", call);
  std::abort();
}

size_t ArgumentCount() {
  return 0;
}
Text Argument(size_t) {
  Unexpected("Argument");
}
void WriteConsole(Text) {}
void WriteErrorOutput(Text) {}
void Exit(int) {
  Unexpected("Exit");
}
void Fail(Failure, Text, uint32_t) {
  Unexpected("Fail");
}

void BeginWalk() {}
void EndWalk() {}

void CreateIndexFile(Text) {}
void WriteIndexFile(Text bytes) {
  Document.append(bytes.data, bytes.size);
}
void CloseIndexFile() {}
LinkBase LinkBaseFor(Text, Text) {
  return LinkBase{Text{"", 0}, Current.link_skip};
}

int FindFirstEntry(DirSearch& search, DirSearch* parent, Text, Text, uint8_t) {
  ++OpenSearches;
  search.delivered = parent == nullptr;
  return search.delivered ? 0 : 18;
}
int FindNextEntry(DirSearch& search) {
  search.delivered = false;
  return 18;
}
void CloseSearch(DirSearch&) {
  --OpenSearches;
}
Text EntryName(const DirSearch& search) {
  if (!search.delivered) Unexpected("EntryName");
  return Text{Current.name.data(), Current.name.size()};
}
uint8_t EntryAttributes(const DirSearch&) {
  return 0x20;  // a file, archive bit set
}

bool OpenProbe(ProbeFile& file, const DirSearch&, Text, bool will_read) {
  file.open = Current.opens;
  ReadAnnounced = will_read;
  if (file.open) ++OpenProbes;
  return file.open;
}
FileSize ProbeSize(ProbeFile& file) {
  if (!file.open) Unexpected("ProbeSize");
  return Current.size;
}
// The file holds its trailer at its end; a read past the end, or of a size the probe did not
// measure, is a fault.
void ReadTrailer(ProbeFile& file, FileSize size, char* trailer) {
  if (!file.open || !ReadAnnounced) Unexpected("ReadTrailer");
  if (size != Current.size || size < kTrailerSize) Unexpected("ReadTrailer past the end");
  for (size_t i = 0; i < kTrailerSize; ++i) trailer[i] = Current.trailer[i];
}
void CloseProbe(ProbeFile& file) {
  if (!file.open) Unexpected("CloseProbe");
  file.open = false;
  --OpenProbes;
}

}  // namespace sys
