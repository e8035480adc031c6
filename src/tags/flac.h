// The tags of a FLAC file: "fLaC", then metadata blocks, one of which, the VORBIS_COMMENT
// block, holds artist, title and album. Like the ID3 version 2 reader it touches no file:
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
  uint32_t blocks;      // block headers followed
  uint64_t at;          // the offset in the file of the next byte to take
  uint64_t end;         // the file's size
  uint64_t block_rest;  // of the comment block, the bytes not yet taken or passed over
  size_t held_size;
  uint8_t held[4];
};

void StartFlac(FlacReader& reader, uint64_t file_size);
// The bytes the reader wants next: at most kTagReadSize from `offset`; false once it is
// done.
bool NextFlacRead(const FlacReader& reader, uint64_t& offset, size_t& count);
// Gives it the bytes read at `offset`, `got` of them: fewer than asked where the file ends.
// Bytes that do not hold the one asked for first (none, or others) end the reading.
void TakeFlacBytes(FlacReader& reader, uint64_t offset, const uint8_t* bytes, size_t got);
