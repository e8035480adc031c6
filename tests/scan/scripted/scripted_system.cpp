#include "scripted_system.h"

#include <cstdlib>

#include "sys/system.h"

namespace sys {
namespace scripted {

std::map<std::string, std::vector<ScriptedEntry>> Listings;
std::vector<std::string> Arguments;
std::string Output;
std::vector<std::string> Opened;

}  // namespace scripted

using namespace scripted;

const char SystemTag[] = "Test";
const char ConsoleLineEnd[] = "\r\n";
const Charset& NameCharset = kCodePage850;
const Charset& ConsoleCharset = kCodePage850;
const char* const ExtraHelpSwitches[] = {nullptr};
const char* const VersionSwitch = nullptr;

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
void Exit(int status) {
  std::exit(status);
}
void Fail(Failure, uint32_t code) {
  std::exit(static_cast<int>(code));
}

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

static int Deliver(DirSearch& search) {
  if (search.listing != nullptr &&
      search.index < static_cast<const Listing*>(search.listing)->size()) {
    return 0;
  }
  search.listing = nullptr;
  return 18;
}

int FindFirstEntry(DirSearch& search, DirSearch*, Text path, Text, uint8_t attributes) {
  std::string key(path.data, path.size);
  Opened.push_back(key);
  auto found = Listings.find(key);
  search = DirSearch{nullptr, 0};
  if (attributes != 0x37 || found == Listings.end()) return 3;
  search.listing = &found->second;
  return Deliver(search);
}

int FindNextEntry(DirSearch& search) {
  ++search.index;
  return Deliver(search);
}

void CloseSearch(DirSearch&) {}
Text EntryName(const DirSearch& search) {
  return Text{Current(search).name.data(), Current(search).name.size()};
}
uint8_t EntryAttributes(const DirSearch& search) {
  return Current(search).attributes;
}

bool OpenProbe(ProbeFile& file, const DirSearch&, Text, bool) {
  file.size = 2048;
  return true;
}
FileSize ProbeSize(ProbeFile& file) {
  return file.size;
}
size_t ProbeReadAt(ProbeFile&, FileSize, char*, size_t) {
  return 0;
}
void CloseProbe(ProbeFile&) {}

}  // namespace sys
