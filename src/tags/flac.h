// The tags of a FLAC file: "fLaC" (after an ID3 version 2 tag, where a tagger put one
// there), then metadata blocks, one of which, the VORBIS_COMMENT block, holds artist, title
// and album. Like the ID3 version 2 reader it touches no file: it says which bytes it wants
// next and takes them when they have been read. Blocks it does not want (the PICTURE block
// among them, often several MiB, often before the comment) are passed over by their sizes,
// unread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/id3v2.h"
#include "tags/vorbis_comment.h"

// The reader follows block headers through the file, passing over each block by its size,
// and follows at most this many: far more than any file has. Each header costs at most
// about one read, so this bounds what a file can cost.
constexpr unsigned kFlacMostBlocks = 1024;

// A metadata block header's first byte: the block's type, and a bit that marks the last
// block. FLAC in Ogg carries the same blocks, one a packet.
constexpr uint8_t kFlacVorbisCommentBlock = 4;
constexpr uint8_t kFlacLastBlock = 0x80;

struct FlacReader {
  VorbisComment comment;  // its fields are the file's, empty where it has none
  bool done;
  // True where the reader stopped at one of its own bounds (kFlacMostBlocks block headers,
  // or kVorbisMostComments comments) before the blocks or the file ended. The fields found
  // until then are kept.
  bool gave_up;
  uint8_t phase;
  bool last_block;  // the block being read is marked as the last
  uint32_t blocks;  // block headers followed
  uint64_t at;      // the offset in the file of the next byte to take
  uint64_t end;     // the file's size
  size_t held_size, held_wanted;
  uint8_t held[20];  // a header, or the numbers of a picture before its data
};

void StartFlac(FlacReader& reader, uint64_t file_size);
// The bytes the reader wants next: at most kTagReadSize from `offset`; false once it is
// done.
bool NextFlacRead(const FlacReader& reader, uint64_t& offset, size_t& count);
// Hands the reader the `got` bytes read at `offset`, which are fewer than it asked for
// where the file ends. Bytes that do not include the first byte it asked for (none at all,
// or bytes from elsewhere) end the reading.
void TakeFlacBytes(FlacReader& reader, uint64_t offset, const uint8_t* bytes, size_t got);
