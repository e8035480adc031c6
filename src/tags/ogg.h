// The tags of an Ogg Vorbis or Opus file: its pages ("OggS", a header of 27 bytes and a
// table of segments) carry the packets of its first logical stream, the second of which,
// the comment header ("\x03vorbis" or "OpusTags", then a Vorbis comment), holds artist,
// title and album. Like the ID3 version 2 reader it touches no file: it says which bytes it
// wants next and takes them when they have been read. The comment header may span many
// pages where it holds a cover: the fields are taken as its bytes arrive, the comments not
// wanted passed over unheld, and pages followed by their sizes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/id3v2.h"
#include "tags/vorbis_comment.h"

constexpr size_t kOggPageHeaderSize = 27;
// Page headers are followed each passed over by its size, pages of other streams too; no
// more than this many: writers cut a cover into pages of about 4 KiB, and this leaves room
// for one of 64 MiB. A file costs at most about one read a page.
constexpr unsigned kOggMostPages = 16384;

struct OggReader {
  VorbisComment comment;  // its fields are the file's, empty where it has none
  bool done;
  // True where one of the reader's own bounds ended the reading before the comment header
  // or the file did: kOggMostPages page headers followed, or kVorbisMostComments comments.
  // The fields found before are kept.
  bool gave_up;
  uint8_t phase;
  uint8_t packet;         // of the first stream's: how many ended before the one being read
  uint8_t segments;       // of the page being read
  uint8_t segment;        // the one being read
  bool other_stream;      // the page being read is not of the first stream
  uint8_t magic_size;     // of the comment header's magic, the bytes taken
  bool in_comment;        // its magic taken, the comment itself is being read
  uint32_t serial;        // of the first stream
  uint32_t pages;         // page headers followed
  uint32_t segment_rest;  // of the segment being read, the bytes not yet taken
  uint64_t at;            // the offset in the file of the next byte to take
  uint64_t end;           // the file's size
  uint8_t magic[8];
  size_t held_size, held_wanted;
  uint8_t held[kOggPageHeaderSize + 255];  // a page header, then the page's segment table
};

void StartOgg(OggReader& reader, uint64_t file_size);
// The bytes the reader wants next: at most kTagReadSize from `offset`; false once it is
// done.
bool NextOggRead(const OggReader& reader, uint64_t& offset, size_t& count);
// Gives it the bytes read at `offset`, `got` of them: fewer than asked where the file ends.
// Bytes that do not hold the one asked for first (none, or others) end the reading.
void TakeOggBytes(OggReader& reader, uint64_t offset, const uint8_t* bytes, size_t got);
