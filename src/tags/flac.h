// The tags of a FLAC file: "fLaC" (after an ID3 version 2 tag, where a tagger put one
// there), then metadata blocks, one of which, the VORBIS_COMMENT block, holds artist, title
// and album. Like the ID3 version 2 reader it touches no file:
// it says which bytes it wants next and takes them when they have been read. Blocks it
// does not want (the PICTURE block among them, often several MiB, often before the
// comment) are passed over by their sizes, unread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/id3v2.h"
#include "tags/vorbis_comment.h"

// Block headers are followed through the file, each passed over by its size; no more than
// this many, far more than any file has: a file costs at most about one read a block.
constexpr unsigned kFlacMostBlocks = 1024;

struct FlacReader {
  VorbisComment comment;  // its fields are the file's, empty where it has none
  bool done;
  // True where one of the reader's own bounds ended the reading before the blocks or the
  // file did: kFlacMostBlocks block headers followed, or kVorbisMostComments comments.
  // The fields found before are kept.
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
// The bytes the reader wants next: at most kId3v2ReadSize from `offset`; false once it is
// done.
bool NextFlacRead(const FlacReader& reader, uint64_t& offset, size_t& count);
// Gives it the bytes read at `offset`, `got` of them: fewer than asked where the file ends.
// Bytes that do not hold the one asked for first (none, or others) end the reading.
void TakeFlacBytes(FlacReader& reader, uint64_t offset, const uint8_t* bytes, size_t got);
