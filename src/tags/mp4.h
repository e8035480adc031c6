// The tags of an MP4 audio file (.m4a, .m4b, .mp4). The file is a row of atoms, "ftyp"
// first, each with its size and type. Artist, title and album are items of the ilst atom
// of moov/udta/meta or of moov/meta, each holding its value in a data atom. An item's type
// names it: iTunes's names ("\xA9ART"), or, where a keys atom before ilst lists the names
// of the items (as QuickTime's metadata and ffmpeg's "use_metadata_tags" have it), the
// number of its name in that list. Like the ID3 version 2 reader, this reader touches no
// file: it says which bytes it wants next and takes them once they have been read. It
// passes over each atom it does not enter by its size, unread: the sound (mdat, often
// hundreds of MiB) lies before moov as often as after it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/id3v2.h"
#include "tags/tag_text.h"

// The reader follows atom headers through the file, passing over each atom by its size, and
// follows at most this many: far more than lie on the way to the tags. Each header costs at
// most about one read, so this bounds what a file can cost.
constexpr unsigned kMp4MostAtoms = 4096;
// Of a field's values the first kTagMostTextBytes in all are decoded.
constexpr size_t kMp4MostTextBytes = kTagMostTextBytes;
// The ends the reader holds: the file's, and one for each atom it enters within it (moov,
// udta, meta, ilst and an item, or keys).
constexpr size_t kMp4Depth = 6;

struct Mp4Reader {
  TagText fields[kTagFieldCount];       // empty where the file has no such item
  uint16_t text_bytes[kTagFieldCount];  // of each field's values, decoded so far
  bool done;
  // True where the reader had followed kMp4MostAtoms atom headers and another began before
  // the tags or the file ended. The fields found until then are kept.
  bool gave_up;
  bool artist_is_album_artist;  // aART's, until a ©ART's text replaces it
  bool artist_from_art;         // a ©ART item has given text
  bool item_is_album_artist;    // the item entered is aART
  uint8_t phase;
  uint8_t depth;        // atoms entered
  int8_t item_field;    // the field of the item entered
  uint32_t atoms;       // atom headers followed, the names in keys among them
  uint32_t keys_taken;  // of the keys atom entered, the names taken, the one being read
  // Of the meta entered, the number of each field's name in its keys, or 0.
  uint32_t field_keys[kTagFieldCount];
  uint8_t type[4];           // of the atom being read
  uint64_t at;               // the offset in the file of the next byte to take
  uint64_t end;              // the file's size
  uint64_t atom_at;          // where the atom being read begins
  uint64_t atom_end;         // where it ends: by its size, or at its parent's end
  uint64_t ends[kMp4Depth];  // of the file and of each atom entered
  uint8_t kinds[kMp4Depth];  // which atom each is
  size_t held_size, held_wanted;
  uint8_t held[kMp4MostTextBytes];
};

void StartMp4(Mp4Reader& reader, uint64_t file_size);
// The bytes the reader wants next: at most kTagReadSize from `offset`; false once it is
// done.
bool NextMp4Read(const Mp4Reader& reader, uint64_t& offset, size_t& count);
// Hands the reader the `got` bytes read at `offset`, which are fewer than it asked for
// where the file ends. Bytes that do not include the first byte it asked for (none at all,
// or bytes from elsewhere) end the reading.
void TakeMp4Bytes(Mp4Reader& reader, uint64_t offset, const uint8_t* bytes, size_t got);
