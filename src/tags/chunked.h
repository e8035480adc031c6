// The tags of files made of chunks, each an identifier and a size: WAV (RIFF), AIFF and
// AIFF-C (FORM), DSDIFF (FRM8), and DSF, whose header points to its tag. Each may hold an
// ID3 version 2 tag, in an "id3 " or "ID3 " chunk or, in DSF, at the offset its header
// gives; WAV files may instead name artist, title and album in their LIST/INFO chunk (IART,
// INAM, IPRD), AIFF files artist and title in their AUTH and NAME chunks: those are shown
// where no ID3 tag is. Like every reader it touches no file: it says which bytes it wants
// next and takes them when they have been read. Chunks it does not want (the sound among
// them) are passed over by their sizes, unread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/id3v2.h"
#include "tags/tag_text.h"

// Chunk headers are followed through the file, each passed over by its size; no more than
// this many, far more than any file has: a file costs at most about one read a chunk.
constexpr unsigned kChunkedMostChunks = 1024;

enum class ChunkedKind : uint8_t { kWav, kAiff, kDsdiff, kDsf };

struct ChunkedReader {
  Id3v2Reader id3v2;             // the ID3 tag's, once one is found: its fields are the file's
  TagText text[kTagFieldCount];  // from the text chunks, while no ID3 tag is found
  bool done;
  // True where one of the reader's own bounds ended the reading before the chunks or the
  // file did: kChunkedMostChunks chunk headers followed, or one of the ID3 reader's. The
  // fields found before are kept.
  bool gave_up;
  bool in_id3v2;  // the ID3 tag's reader reads, from `id3v2_at` on
  ChunkedKind kind;
  uint8_t phase;
  int8_t text_field;  // of the text chunk being read, or -1
  uint32_t chunks;    // chunk headers followed
  uint64_t at;        // the offset in the file of the next byte to take
  uint64_t end;       // the file's size, or where its outer chunk ends before it
  uint64_t file_size;
  uint64_t list_end;  // of the LIST chunk entered, or 0
  uint64_t chunk_end;
  uint64_t id3v2_at;
  size_t held_size, held_wanted;
  uint8_t held[kTagMostTextBytes];
};

void StartChunked(ChunkedReader& reader, ChunkedKind kind, uint64_t file_size);
// The bytes the reader wants next: at most kTagReadSize from `offset`; false once it is done.
bool NextChunkedRead(const ChunkedReader& reader, uint64_t& offset, size_t& count);
// Gives it the bytes read at `offset`, `got` of them: fewer than asked where the file ends.
// Bytes that do not hold the one asked for first (none, or others) end the reading.
void TakeChunkedBytes(ChunkedReader& reader, uint64_t offset, const uint8_t* bytes, size_t got);
// Artist, title and album: the ID3 tag's where there is one, else the text chunks'.
const TagText* ChunkedFields(const ChunkedReader& reader);
