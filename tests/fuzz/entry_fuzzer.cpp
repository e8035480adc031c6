// The libFuzzer target: one input is one folder with one file in it, walked and written
// by the core as the program would, and the document judged entry by entry.
//
// The input, in this order (missing bytes count as zero):
//   1 byte   the name's character set (bits 0-1: UTF-8, ANSI 1252, code page 850, UTF-8)
//            and whether the probe fails to open the file (bit 2);
//   8 bytes  the file's size, little-endian;
//   2 bytes  the length of the name, little-endian (the rest of the input at most);
//   2 bytes  how many bytes of the path the link base drops, little-endian;
//   128      the file's last 128 bytes;
//   the rest the folder's path, then the name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "entry_check.h"
#include "fuzzed_system.h"
#include "run/globals.h"
#include "scan/walk.h"

namespace {

namespace fuzzed = sys::fuzzed;

constexpr size_t kHeaderSize = 1 + 8 + 2 + 2 + fuzzed::kTrailerSize;

uint64_t LittleEndian(const uint8_t* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t i = count; i > 0; --i) value = value << 8 | bytes[i - 1];
  return value;
}

const Charset& CharsetOf(uint8_t flags) {
  static const Charset* const kSets[] = {&kUtf8, &kAnsi1252, &kCodePage850, &kUtf8};
  return *kSets[flags & 3];
}

fuzzed::Case CaseOf(const uint8_t* data, size_t size) {
  uint8_t header[kHeaderSize] = {};
  std::memcpy(header, data, size < kHeaderSize ? size : kHeaderSize);
  const uint8_t* rest = data + kHeaderSize;
  size_t rest_size = size > kHeaderSize ? size - kHeaderSize : 0;

  fuzzed::Case file;
  file.opens = (header[0] & 4) == 0;
  file.size = LittleEndian(header + 1, 8);
  size_t name_size = LittleEndian(header + 9, 2);
  if (name_size > rest_size) name_size = rest_size;
  file.link_skip = LittleEndian(header + 11, 2);
  std::memcpy(file.trailer, header + 13, fuzzed::kTrailerSize);
  const char* text = reinterpret_cast<const char*>(rest);
  file.folder.assign(text, rest_size - name_size);
  file.name.assign(text + rest_size - name_size, name_size);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzed::Current = CaseOf(data, size);
  fuzzed::Names = CharsetOf(size > 0 ? data[0] : 0);
  fuzzed::Document.clear();
  Run.IndexFile.buffered = 0;
  Run.IndexFile.link_base = sys::LinkBaseFor(Text{"", 0}, Text{"", 0});

  const std::string& folder = fuzzed::Current.folder;
  ScanDirectory(Text{folder.data(), folder.size()});
  FlushIndex();

  CheckDocument(fuzzed::Current, fuzzed::Names, fuzzed::Document);
  if (fuzzed::OpenSearches != 0 || fuzzed::OpenProbes != 0) {
    std::fprintf(stderr, "a listing or a file left open\n");
    std::abort();
  }
  return 0;
}
