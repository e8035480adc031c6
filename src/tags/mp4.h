// The tags of an MP4 audio file (.m4a, .m4b, .mp4): "ftyp" first, then atoms, each a size
// and a type; artist, title and album are items of moov/udta/meta/ilst, each holding its
// value in a data atom. Like the ID3 version 2 reader it touches no file: it says which
// bytes it wants next and takes them when they have been read. Every atom it does not
// enter is passed over by its size, unread: the sound (mdat, often hundreds of MiB) lies
// before moov as often as after it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/id3v2.h"
#include "tags/tag_text.h"

// Atom headers are followed through the file, each passed over by its size; no more than
// this many, far more than the path to the tags passes: a file costs at most about one
// read an atom header.
constexpr unsigned kMp4MostAtoms = 4096;
// Of a field's values the first kTagMostTextBytes in all are decoded.
constexpr size_t kMp4MostTextBytes = kTagMostTextBytes;
// The file, and the atoms entered within it: moov, udta, meta, ilst and one item.
constexpr size_t kMp4Depth = 6;

struct Mp4Reader {
  TagText fields[kTagFieldCount];       // empty where the file has no such item
  uint16_t text_bytes[kTagFieldCount];  // of each field's values, decoded so far
  bool done;
  // True where kMp4MostAtoms atom headers were followed and a further one began, before
  // the tags or the file ended; the fields found before are kept.
  bool gave_up;
  bool artist_is_album_artist;  // aART's, until a ©ART replaces it
  uint8_t phase;
  uint8_t depth;             // atoms entered
  int8_t item_field;         // the field of the item entered
  uint32_t atoms;            // atom headers followed
  uint8_t type[4];           // of the atom being read
  uint64_t at;               // the offset in the file of the next byte to take
  uint64_t end;              // the file's size
  uint64_t atom_at;          // where the atom being read begins
  uint64_t atom_end;         // where it ends: by its size, or at its parent's end
  uint64_t ends[kMp4Depth];  // of the file and of each atom entered
  size_t held_size, held_wanted;
  uint8_t held[kMp4MostTextBytes];
};

void StartMp4(Mp4Reader& reader, uint64_t file_size);
// The bytes the reader wants next: at most kTagReadSize from `offset`; false once it is
// done.
bool NextMp4Read(const Mp4Reader& reader, uint64_t& offset, size_t& count);
// Gives it the bytes read at `offset`, `got` of them: fewer than asked where the file ends.
// Bytes that do not hold the one asked for first (none, or others) end the reading.
void TakeMp4Bytes(Mp4Reader& reader, uint64_t offset, const uint8_t* bytes, size_t got);
