// The libFuzzer target of the readers of every format but MP3 (whose ID3v2 reader has a
// target of its own): one input is one file, played to each of them through the one front.
// Each must ask only for bytes of the file, each read past the one before (but for two
// moves back of a footer's reader), no more often than its bounds allow, and end; every
// field it gives must be well-formed UTF-8 without a NUL or a trailing blank, of 200
// characters at most.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "field_check.h"
#include "tags/tag_reader.h"
#include "tags/tag_text.h"

namespace {

[[noreturn]] void Fault(const char* what, TagFormat format) {
  std::fprintf(stderr, "format %d: %s\n", static_cast<int>(format), what);
  std::abort();
}

void CheckText(const TagText& text, TagFormat format) {
  const char* fault = FieldFault(text);
  if (fault != nullptr) Fault(fault, format);
}

// A read for each header its bounds let it follow, and those that read a comment or an
// item's value through.
size_t MostReads(TagFormat format, size_t size) {
  size_t through = size / kTagReadSize + 2;
  switch (format) {
    case TagFormat::kFlac:
      return kFlacMostBlocks + kVorbisMostComments + through;
    case TagFormat::kOgg:
      return kOggMostPages + kVorbisMostComments + through;
    case TagFormat::kMp4:
      return kMp4MostAtoms + through;
    case TagFormat::kWavPack:
    case TagFormat::kMonkeysAudio:
    case TagFormat::kMusepack:
    case TagFormat::kOptimFrog:
    case TagFormat::kTak:
      return kApeMostItems + through + 3;  // the magic, the end, the footer
    case TagFormat::kAsf:
      return kAsfMostObjects + kAsfMostAttributes + through;
    case TagFormat::kTrueAudio:
      return kId3v2MostFrames + through;
    default:  // files of chunks, and the ID3 tag in one
      return kChunkedMostChunks + kId3v2MostFrames + through;
  }
}

TagReader Reader;

void Play(TagFormat format, const uint8_t* data, size_t size) {
  StartTags(Reader, format, size);
  uint64_t offset = 0, next_free = 0;
  size_t count = 0, reads = 0, moves_back = 0;
  while (NextTagRead(Reader, offset, count)) {
    if (count == 0 || count > kTagReadSize) Fault("a read of no or too many bytes", format);
    if (offset > size || count > size - offset) Fault("a read past the file's end", format);
    // Only a reader of a footer goes back: from the file's end to its footer, then to its
    // tag's start.
    if (offset < next_free && ++moves_back > 2) Fault("bytes asked for again", format);
    if (++reads > MostReads(format, size)) Fault("more reads than the bounds allow", format);
    next_free = offset + count;
    TakeTagBytes(Reader, offset, data + offset, count);
  }
  for (int field = 0; field < kTagFieldCount; ++field) {
    CheckText(FoundField(Reader, static_cast<TagField>(field)), format);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t format = static_cast<size_t>(TagFormat::kFlac); format < kTagFormatCount; ++format) {
    Play(static_cast<TagFormat>(format), data, size);
  }
  return 0;
}
