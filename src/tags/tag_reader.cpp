#include "tags/tag_reader.h"

namespace {

// One row a format: its reader's start, its next read and its take, where it keeps the
// fields it found, and whether one of its bounds ended it. Each reader's start says where
// its first read falls; the ID3 version 1 trailer read beside it is the name's rule
// (tagged_files.h), shared with the systems that read nothing else.
struct TagFormatRow {
  void (*start)(TagReader& reader, uint64_t file_size);
  bool (*next)(const TagReader& reader, uint64_t& offset, size_t& count);
  void (*take)(TagReader& reader, uint64_t offset, const uint8_t* bytes, size_t got);
  const TagText* (*fields)(const TagReader& reader);
  bool (*gave_up)(const TagReader& reader);
};

template <ChunkedKind kKind>
constexpr TagFormatRow ChunkedRow() {
  return {
      [](TagReader& r, uint64_t size) { StartChunked(r.chunked, kKind, size); },
      [](const TagReader& r, uint64_t& o, size_t& c) { return NextChunkedRead(r.chunked, o, c); },
      [](TagReader& r, uint64_t o, const uint8_t* b, size_t g) {
        TakeChunkedBytes(r.chunked, o, b, g);
      },
      [](const TagReader& r) { return ChunkedFields(r.chunked); },
      [](const TagReader& r) { return r.chunked.gave_up; }};
}

template <ApeKind kKind>
constexpr TagFormatRow ApeRow() {
  return {
      [](TagReader& r, uint64_t size) { StartApe(r.ape, kKind, size); },
      [](const TagReader& r, uint64_t& o, size_t& c) { return NextApeRead(r.ape, o, c); },
      [](TagReader& r, uint64_t o, const uint8_t* b, size_t g) { TakeApeBytes(r.ape, o, b, g); },
      [](const TagReader& r) -> const TagText* { return r.ape.fields; },
      [](const TagReader& r) { return r.ape.gave_up; }};
}

// The ID3v2 tag at the start.
constexpr TagFormatRow kId3v2Row = {
    [](TagReader& r, uint64_t size) { StartId3v2(r.id3v2, size); },
    [](const TagReader& r, uint64_t& o, size_t& c) { return NextId3v2Read(r.id3v2, o, c); },
    [](TagReader& r, uint64_t o, const uint8_t* b, size_t g) { TakeId3v2Bytes(r.id3v2, o, b, g); },
    [](const TagReader& r) -> const TagText* { return r.id3v2.fields; },
    [](const TagReader& r) { return r.id3v2.gave_up; }};

// In the order of TagFormat.
const TagFormatRow kRows[] = {
    // kNone: the ID3v2 reader started on no bytes, done at once, every field empty.
    {[](TagReader& r, uint64_t) { StartId3v2(r.id3v2, 0); },
     [](const TagReader& r, uint64_t& o, size_t& c) { return NextId3v2Read(r.id3v2, o, c); },
     [](TagReader& r, uint64_t o, const uint8_t* b, size_t g) { TakeId3v2Bytes(r.id3v2, o, b, g); },
     [](const TagReader& r) -> const TagText* { return r.id3v2.fields; },
     [](const TagReader& r) { return r.id3v2.gave_up; }},
    kId3v2Row,  // kMp3
    // kFlac
    {[](TagReader& r, uint64_t size) { StartFlac(r.flac, size); },
     [](const TagReader& r, uint64_t& o, size_t& c) { return NextFlacRead(r.flac, o, c); },
     [](TagReader& r, uint64_t o, const uint8_t* b, size_t g) { TakeFlacBytes(r.flac, o, b, g); },
     [](const TagReader& r) -> const TagText* { return r.flac.comment.fields; },
     [](const TagReader& r) { return r.flac.gave_up; }},
    // kOgg
    {[](TagReader& r, uint64_t size) { StartOgg(r.ogg, size); },
     [](const TagReader& r, uint64_t& o, size_t& c) { return NextOggRead(r.ogg, o, c); },
     [](TagReader& r, uint64_t o, const uint8_t* b, size_t g) { TakeOggBytes(r.ogg, o, b, g); },
     [](const TagReader& r) -> const TagText* { return r.ogg.comment.fields; },
     [](const TagReader& r) { return r.ogg.gave_up; }},
    // kMp4
    {[](TagReader& r, uint64_t size) { StartMp4(r.mp4, size); },
     [](const TagReader& r, uint64_t& o, size_t& c) { return NextMp4Read(r.mp4, o, c); },
     [](TagReader& r, uint64_t o, const uint8_t* b, size_t g) { TakeMp4Bytes(r.mp4, o, b, g); },
     [](const TagReader& r) -> const TagText* { return r.mp4.fields; },
     [](const TagReader& r) { return r.mp4.gave_up; }},
    // kWav, kAiff, kDsdiff, kDsf: files of chunks, each with its layout.
    ChunkedRow<ChunkedKind::kWav>(),
    ChunkedRow<ChunkedKind::kAiff>(),
    ChunkedRow<ChunkedKind::kDsdiff>(),
    ChunkedRow<ChunkedKind::kDsf>(),
    // kWavPack, kMonkeysAudio, kMusepack, kOptimFrog, kTak: the APEv2 tag at the end.
    ApeRow<ApeKind::kWavPack>(),
    ApeRow<ApeKind::kMonkeysAudio>(),
    ApeRow<ApeKind::kMusepack>(),
    ApeRow<ApeKind::kOptimFrog>(),
    ApeRow<ApeKind::kTak>(),
    // kTrueAudio: the ID3v2 tag at the start, as in MP3 files.
    kId3v2Row,
    // kAsf
    {[](TagReader& r, uint64_t size) { StartAsf(r.asf, size); },
     [](const TagReader& r, uint64_t& o, size_t& c) { return NextAsfRead(r.asf, o, c); },
     [](TagReader& r, uint64_t o, const uint8_t* b, size_t g) { TakeAsfBytes(r.asf, o, b, g); },
     [](const TagReader& r) -> const TagText* { return r.asf.fields; },
     [](const TagReader& r) { return r.asf.gave_up; }},
};
static_assert(sizeof kRows / sizeof kRows[0] == kTagFormatCount, "a row for every format");

const TagFormatRow& RowOf(TagFormat format) {
  return kRows[static_cast<size_t>(format)];
}

}  // namespace

void StartTags(TagReader& r, TagFormat format, uint64_t file_size) {
  r.format = format;
  RowOf(format).start(r, file_size);
}

bool NextTagRead(const TagReader& r, uint64_t& offset, size_t& count) {
  return RowOf(r.format).next(r, offset, count);
}

void TakeTagBytes(TagReader& r, uint64_t offset, const uint8_t* bytes, size_t got) {
  RowOf(r.format).take(r, offset, bytes, got);
}

const TagText& FoundField(const TagReader& r, TagField field) {
  return RowOf(r.format).fields(r)[field];
}

bool TagsGaveUp(const TagReader& r) {
  return RowOf(r.format).gave_up(r);
}

bool TagsDone(const TagReader& r) {
  uint64_t offset;
  size_t count;
  return !NextTagRead(r, offset, count);
}
