// The libFuzzer target of the ID3 version 2 reader and the tag text decoder: one input is
// one MP3 file. The reader is served the bytes it asks for, and must ask only for bytes of
// the file, never the same ones twice but for its one second look at a tag of plain sizes,
// no more often than its bounds allow, and end; every field it gives, and every trailer
// field decoded, must be well-formed UTF-8 without a NUL or a trailing blank, of 200
// characters at most.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "field_check.h"
#include "tags/id3v2.h"
#include "tags/tag_text.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void CheckText(const TagText& text) {
  const char* fault = FieldFault(text);
  if (fault != nullptr) Fault(fault);
}

// About a read for each frame header followed, each of them twice for the second look,
// and those of an unsynchronised tag read through to its bound.
constexpr size_t kMostReads =
    2 * (kId3v2MostFrames + 2) + kId3v2MostReadThrough / kTagReadSize + 16;

Id3v2Reader Reader;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartId3v2(Reader, size);
  uint64_t offset = 0, last_end = 0;
  size_t count = 0;
  size_t reads = 0;
  bool looked_back = false;
  while (NextId3v2Read(Reader, offset, count)) {
    if (count == 0 || count > kTagReadSize) Fault("a read of no or too many bytes");
    if (offset > size || count > size - offset) Fault("a read past the file's end");
    if (++reads > kMostReads) Fault("more reads than the bounds allow");
    if (offset < last_end) {
      if (looked_back) Fault("a second look back");
      looked_back = true;
    }
    last_end = offset + count;
    TakeId3v2Bytes(Reader, offset, data + offset, count);
  }
  for (const TagText& field : Reader.fields) CheckText(field);
  if (size >= 128) {
    TagText text;
    for (size_t at = 3; at < 93; at += 30) {
      DecodeTrailerField(reinterpret_cast<const char*>(data + size - 128 + at), 30, text);
      CheckText(text);
    }
  }
  return 0;
}
