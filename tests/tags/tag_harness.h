// What the tests of every tag reader share: a file played to a reader through the one
// front, every read it asks served and counted, and the bytes of the parts its formats are
// made of. A file may be sparse: its pieces where they lie, zeros between them, so that
// one of hundreds of MiB costs no more memory than its pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tags/tag_reader.h"

namespace tag_harness {

using Bytes = std::string;
using Fields = std::vector<std::string>;  // artist, title, album

struct Piece {
  uint64_t at;
  Bytes bytes;
};

struct PlayedFile {
  PlayedFile(const Bytes& bytes);  // the whole file
  PlayedFile(uint64_t size, std::vector<Piece> pieces);

  uint64_t size;
  std::vector<Piece> pieces;  // in order, none overlapping; zeros between them
};

struct Playing {
  Fields fields;
  bool gave_up = false;
  size_t reads = 0;
  uint64_t bytes_asked = 0;
  uint64_t first_offset = 0;
  size_t first_count = 0;
  size_t moves_back = 0;  // reads that begin before the end of the one before
  uint64_t furthest = 0;  // the end of the read that ends furthest in
};

// Plays `file` to a reader of `format` until it is done. Every read must lie within the
// file, ask for 1 to kTagReadSize bytes, and begin past the one before it, but for two at
// most, of a reader that goes back from the file's end to a footer and the tag before it.
Playing Play(TagFormat format, const PlayedFile& file);
// The same with a reader of the test's own, left as the file leaves it for what the test
// asks of it after.
Playing PlayTo(TagReader& reader, TagFormat format, const PlayedFile& file);

// A file, the fields it gives, whether one of the reader's bounds ends its reading, and the
// most reads it may cost.
struct Expected {
  const char* what;
  PlayedFile file;
  Fields fields;
  bool gave_up = false;
  size_t most_reads = SIZE_MAX;
};

void ExpectReadings(TagFormat format, const std::vector<Expected>& cases);

// Where the tags lie in the file's first KiB: the first read, of kTagReadSize bytes at the
// start, is all it asks.
void ExpectOneRead(TagFormat format, const Bytes& file, const Fields& fields);

Bytes BigEndian(uint64_t value, int count);
Bytes LittleEndian(uint64_t value, int count);
Bytes LittleEndian32(uint32_t value);
// ID3: a tag of version 2.`version` whose header gives the size of what follows it, unless
// `size` says otherwise.
Bytes Id3v2Tag(int version, const Bytes& frames, uint8_t flags = 0, int64_t size = -1);
Bytes Syncsafe(uint32_t value);
enum class FrameSizes { kStandard, kPlain };
// A frame: 2.2's of three letters and a three-byte size, 2.3's plain, 2.4's syncsafe as
// the standard says or plain as some writers make them.
Bytes Id3v2Frame(int version, const Bytes& name, const Bytes& body, uint8_t flags = 0,
                 FrameSizes sizes = FrameSizes::kStandard, int64_t size = -1);
// A text frame's body in ISO-8859-1 or UTF-8.
Bytes Latin1(const Bytes& text);
Bytes Utf8(const Bytes& text);
// An ID3 version 1 trailer.
Bytes Id3v1Trailer(const Bytes& title, const Bytes& artist, const Bytes& album);

// A Vorbis comment: the vendor, the count, each comment its length and its "KEY=value".
Bytes CommentBytes(const std::vector<Bytes>& comments, const Bytes& vendor = "tolvane test");

// Played at every length below the whole file's, `format`'s reader gives each field empty
// or as the whole file gives it, and once given at one length at every longer one.
void ExpectWholeFieldsAtEveryLength(TagFormat format, const Bytes& file);

}  // namespace tag_harness
