// The ID3 version 2 tag at the start of an MP3 file (versions 2.2, 2.3 and 2.4), read for
// its artist, title and album. The reader touches no file: it says which bytes it wants
// next and takes them once they have been read, so that plain reads, a ring of reads or a
// fuzzer can feed it alike. It passes over the frames it does not want by their sizes,
// without reading their bodies, except in a tag unsynchronised as a whole, where nothing
// else tells where the next frame begins.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/tag_reads.h"
#include "tags/tag_text.h"

// The size of a tag's header, the bytes that tell whether a file begins with a tag.
constexpr size_t kId3v2HeaderSize = 10;
// Frames are followed through the whole tag, whatever its size, each passed over by its
// size without being read; what the reader takes on is bounded instead. It follows no more
// than this many frame headers, far more than any tag has: a file costs at most about one
// read a frame header, whatever its tag says.
constexpr unsigned kId3v2MostFrames = 4096;
// In an unsynchronised 2.2 or 2.3 tag the sizes do not say where the next frame lies, so
// the reader reads through the tag byte by byte, but no further than this many bytes past
// its header.
constexpr uint64_t kId3v2MostReadThrough = 1u << 20;
// Of a wanted frame's body the first kTagMostTextBytes are taken.
constexpr size_t kId3v2MostTextBytes = kTagMostTextBytes;

struct Id3v2Reader {
  // Each the values of every frame of its kind, joined, as taggers read a tag that has two;
  // empty where the tag has no such frame, or no tag.
  TagText fields[kTagFieldCount];
  bool done;
  // True where one of the reader's own bounds ended the reading before the tag or the file
  // did (kId3v2MostFrames frame headers followed, or kId3v2MostReadThrough bytes of an
  // unsynchronised tag read through), so that a later frame may have been missed; false
  // after StartId3v2 and wherever anything else ended it: the tag's end or the file's, a
  // read cut short. The values found before the bound are kept.
  bool gave_up;
  // Where the reader is:
  uint8_t phase;
  uint8_t version;     // 2, 3 or 4, once the header is read
  bool unsync_tag;     // 2.2 and 2.3: the whole tag, sizes of frames counted without it
  bool unsync_frames;  // 2.4: every frame, as if each had its own flag
  bool plain_sizes;    // 2.4 written with sizes that are not syncsafe
  bool after_ff;       // the last byte taken was FFh, in an unsynchronised tag
  bool may_be_plain;   // the last frame's size reads otherwise when plain
  int8_t plain_field;  // the field that frame gave, or -1
  uint16_t plain_field_size, plain_field_chars;  // of that field before the frame's values
  int8_t frame_field;                            // the field the frame being read gives, or -1
  uint8_t frame_flags;                           // of the frame being read
  uint64_t at;                                   // the offset in the file of the next byte to take
  bool end_is_bound;   // `end` is kId3v2MostReadThrough's, before the tag's and the file's
  uint32_t frames;     // frame headers followed
  uint64_t end;        // of the frames looked through: the tag's, the file's, or the bound's
  uint64_t frame_at;   // where the last frame header began
  uint64_t plain_at;   // where the frame began whose size may be plain
  uint64_t skip;       // bytes of an unsynchronised tag to pass before the next held one
  uint64_t body_rest;  // of the wanted frame, beyond what is held
  size_t held_size, held_wanted;
  uint8_t held[kId3v2MostTextBytes];
};

void StartId3v2(Id3v2Reader& reader, uint64_t file_size);
// The bytes the reader wants next: at most kTagReadSize from `offset`; false once it is
// done.
bool NextId3v2Read(const Id3v2Reader& reader, uint64_t& offset, size_t& count);
// Hands the reader the `got` bytes read at `offset`, which are fewer than it asked for
// where the file ends. Bytes that do not include the first byte it asked for (none at all,
// or bytes from elsewhere) end the reading.
void TakeId3v2Bytes(Id3v2Reader& reader, uint64_t offset, const uint8_t* bytes, size_t got);
