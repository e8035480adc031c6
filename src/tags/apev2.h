// The APEv2 tag of WavPack, Monkey's Audio, Musepack, OptimFROG and TAK files: a footer of
// 32 bytes at the file's end ("APETAGEX", the tag's size and its count of items), or before
// an ID3 version 1 tag (and a Lyrics3 v2 tag before that) where there is one; the items
// before the footer, each a value's size, its flags, a key ending in NUL and the
// value, hold artist, title and album. A file with no APEv2 tag shows its ID3 version 1 tag
// instead, where it has one. The file's own magic at its start decides whether it is what
// its name says. Like every reader it touches no file: it says which bytes it wants next
// and takes them when they have been read, from the start, then from the end, then back to
// where the tag begins.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/tag_text.h"

// Items are followed through the tag, each value not wanted passed over by its size; no more
// than this many, far more than any tag has: a file costs at most about one read an item.
constexpr unsigned kApeMostItems = 4096;
// Of the file's end, what is read first: the footer, an ID3v1 tag after it, and most tags
// whole before them.
constexpr size_t kApeTailSize = 1024;

enum class ApeKind : uint8_t { kWavPack, kMonkeysAudio, kMusepack, kOptimFrog, kTak };

struct ApeReader {
  TagText fields[kTagFieldCount];  // the tag's, or the ID3v1 tag's where it has none
  bool done;
  // True where kApeMostItems items were followed and the tag went on; the fields found
  // before are kept.
  bool gave_up;
  ApeKind kind;
  uint8_t phase;
  int8_t item_field;    // the field of the item being read, or -1
  uint8_t item_kind;    // of its value: 0 text, 1 binary, 2 a link
  uint32_t items_left;  // by the tag's count, beyond the one being read
  uint32_t items;       // item headers followed
  uint32_t value_size;  // of the item being read
  uint64_t at;          // the offset in the file of the next byte to take
  uint64_t end;         // of what is being read: the file's, or the items'
  uint64_t file_size;
  uint64_t tail_at;    // where the first read of the file's end begins
  uint64_t value_end;  // of the item being read
  size_t held_size, held_wanted;
  uint8_t held[kTagMostTextBytes];
};

void StartApe(ApeReader& reader, ApeKind kind, uint64_t file_size);
// The bytes the reader wants next: at most kTagReadSize from `offset`; false once it is done.
bool NextApeRead(const ApeReader& reader, uint64_t& offset, size_t& count);
// Gives it the bytes read at `offset`, `got` of them: fewer than asked where the file ends.
// Bytes that do not hold the one asked for first (none, or others) end the reading.
void TakeApeBytes(ApeReader& reader, uint64_t offset, const uint8_t* bytes, size_t got);
