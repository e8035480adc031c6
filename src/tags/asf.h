// The tags of an ASF file (.wma, .asf): its header object, before the sound, holds objects
// each a GUID and a size; artist and title are the Content Description object's Author and
// Title, album the WM/AlbumTitle attribute of the Extended Content Description object or of
// the Metadata and Metadata Library objects within the Header Extension object, and
// WM/AlbumArtist stands in for a missing Author. Like every reader it touches no file: it
// says which bytes it wants next and takes them when they have been read. Objects and values
// it does not want (a cover among them) are passed over by their sizes, unread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/tag_text.h"

// Objects and attributes are followed through the header, each passed over by its size; no
// more than this many of each, far more than any file has: a file costs at most about one
// read an object or an attribute.
constexpr unsigned kAsfMostObjects = 1024;
constexpr unsigned kAsfMostAttributes = 4096;

// The kinds of objects that give values, in the order their values are joined: the Content
// Description, the Extended Content Description, the Metadata and the Metadata Library.
constexpr uint8_t kAsfRanks = 4;
// Where in a field the values of each kind and the kinds before it end.
struct AsfRankEnds {
  uint16_t size[kAsfRanks];
  uint16_t chars[kAsfRanks];
};

struct AsfReader {
  TagText fields[kTagFieldCount];  // each field's values joined by " / ", or empty
  AsfRankEnds rank_ends[kTagFieldCount];
  uint8_t rank;  // of the object being read
  bool done;
  // True where one of the bounds ended the reading before the header or the file did; the
  // fields found before are kept.
  bool gave_up;
  bool artist_is_album_artist;  // WM/AlbumArtist's, until an Author replaces it
  bool metadata_records;        // the attributes being read are a Metadata (Library) object's
  bool in_strings;              // the Content Description's strings are being read
  uint8_t phase;
  uint8_t string;       // of the Content Description's five, the one being read
  int8_t value_field;   // the field of the value being read, -1 for none, 3 album artist
  uint16_t value_type;  // of the attribute being read
  uint16_t strings[5];  // the Content Description's lengths
  uint32_t objects;     // object headers followed
  uint32_t attributes;  // attribute headers followed
  uint32_t attributes_left;
  uint32_t value_size;
  uint64_t at;             // the offset in the file of the next byte to take
  uint64_t end;            // the header object's end, or the file's before it
  uint64_t header_end;     // as the header object says
  uint64_t object_end;     // of the object being read
  uint64_t extension_end;  // of the Header Extension's objects while they are read, else 0
  uint64_t extension_object_end;
  size_t held_size, held_wanted;
  uint8_t held[kTagMostTextBytes];
};

void StartAsf(AsfReader& reader, uint64_t file_size);
// The bytes the reader wants next: at most kTagReadSize from `offset`; false once it is done.
bool NextAsfRead(const AsfReader& reader, uint64_t& offset, size_t& count);
// Gives it the bytes read at `offset`, `got` of them: fewer than asked where the file ends.
// Bytes that do not hold the one asked for first (none, or others) end the reading.
void TakeAsfBytes(AsfReader& reader, uint64_t offset, const uint8_t* bytes, size_t got);
