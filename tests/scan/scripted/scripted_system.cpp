#include "scripted_system.h"

#include <cstdlib>

#include "sys/system.h"

namespace sys {
namespace scripted {

std::map<std::string, std::vector<ScriptedEntry>> Listings;
std::map<std::string, ListingFault> ListingFaults;
std::vector<std::string> Arguments;
std::string Output;
std::vector<std::string> Opened;
std::vector<std::string> Closed;
std::vector<std::string> ProbeCalls;
std::vector<std::string> LeftOut;

}  // namespace scripted

using namespace scripted;

const char SystemTag[] = "Test";
const char ConsoleLineEnd[] = "\r\n";
const Charset& NameCharset = kCodePage850;
const Charset& ConsoleCharset = kCodePage850;
const char* const ExtraHelpSwitches[] = {nullptr};
const char* const VersionSwitch = nullptr;
const char VersionText[] = "";
const char ProgressRowEnd[] = "";
const int HelpStatus = 1;
const char* const UsageNotes[] = {nullptr};

size_t ArgumentCount() {
  return Arguments.size();
}
Text Argument(size_t position) {
  const std::string& word = Arguments[position - 1];
  return Text{word.data(), word.size()};
}

void WriteConsole(Text bytes) {
  Output.append(bytes.data, bytes.size);
}
void WriteErrorOutput(Text bytes) {
  Output.append(bytes.data, bytes.size);
}
void Exit(int status) {
  std::exit(status);
}
void Fail(Failure, Text, uint32_t code) {
  std::exit(static_cast<int>(code));
}

int CompletedStatus() {
  return 0;
}
void LeaveOutEntry(Text dir_path, Text name, bool folder) {
  LeftOut.push_back(std::string(dir_path.data, dir_path.size) + kPathSeparator +
                    std::string(name.data, name.size) + (folder ? "\\" : ""));
}

void BeginWalk() {}
void EndWalk() {}

void CreateIndexFile(Text) {}
void WriteIndexFile(Text bytes) {
  Output.append(bytes.data, bytes.size);
}
void CloseIndexFile() {}
LinkBase LinkBaseFor(Text, Text) {
  return LinkBase{Text{"", 0}, 3};
}

using Listing = std::vector<ScriptedEntry>;

static const ScriptedEntry& Current(const DirSearch& search) {
  return (*static_cast<const Listing*>(search.listing))[search.index];
}

// Once a listing has ended, by its end or its fault, it delivers nothing more.
static int Deliver(DirSearch& search) {
  const Listing* listing = static_cast<const Listing*>(search.listing);
  const ListingFault* fault = static_cast<const ListingFault*>(search.fault);
  int status = 0;
  if (listing == nullptr || search.index >= listing->size()) status = 18;
  if (listing != nullptr && fault != nullptr && search.index >= fault->after)
    status = fault->status;
  if (status != 0) search.listing = nullptr;
  return status;
}

int FindFirstEntry(DirSearch& search, DirSearch*, Text path, Text, uint8_t attributes) {
  std::string key(path.data, path.size);
  Opened.push_back(key);
  auto found = Listings.find(key);
  search = DirSearch{nullptr, 0, nullptr, Opened.size() - 1};
  if (attributes != 0x37 || found == Listings.end()) return 3;
  search.listing = &found->second;
  auto fault = ListingFaults.find(key);
  if (fault != ListingFaults.end()) search.fault = &fault->second;
  return Deliver(search);
}

int FindNextEntry(DirSearch& search) {
  ++search.index;
  return Deliver(search);
}

void CloseSearch(DirSearch& search) {
  Closed.push_back(Opened[search.started]);
}
Text EntryName(const DirSearch& search) {
  return Text{Current(search).name.data(), Current(search).name.size()};
}
uint8_t EntryAttributes(const DirSearch& search) {
  return Current(search).attributes;
}

bool OpenProbe(ProbeFile& file, const DirSearch& listing, Text path, bool) {
  ProbeCalls.push_back("open " + std::string(path.data, path.size));
  file.file = &Current(listing).file;
  return Current(listing).file.opens;
}
FileSize ProbeSize(ProbeFile& file) {
  return static_cast<const ScriptedFile*>(file.file)->size;
}
void ReadTrailer(ProbeFile& file, FileSize size, char* trailer) {
  ProbeCalls.push_back("read " + std::to_string(size - 128) + " 128");
  const std::string& read = static_cast<const ScriptedFile*>(file.file)->read;
  read.copy(trailer, read.size() < 128 ? read.size() : 128);
}
void CloseProbe(ProbeFile&) {
  ProbeCalls.push_back("close");
}

}  // namespace sys
