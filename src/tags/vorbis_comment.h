// The Vorbis comment, read for its artist, title and album. FLAC stores it in a metadata
// block, Ogg Vorbis and Opus in their second packet. Its bytes are given as they arrive, in
// as many pieces as the file's layout cuts them into. The comments it does not want (a
// cover among them, often several MiB) are never held: it asks the reader around it to pass
// over their bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/id3v2.h"
#include "tags/tag_text.h"

// The reader follows the comments their count announces, passing over each by its length,
// but at most this many: far more than any file has. Each costs the reader around it at
// most about one read, so this bounds what a file can cost.
constexpr unsigned kVorbisMostComments = 4096;
// Of a field's values the first kTagMostTextBytes in all are decoded.
constexpr size_t kVorbisMostTextBytes = kTagMostTextBytes;

struct VorbisComment {
  TagText fields[kTagFieldCount];       // each field's values joined by " / ", or empty
  uint16_t text_bytes[kTagFieldCount];  // of each field's values, decoded so far
  bool done;
  // True where the reader had followed kVorbisMostComments comments and another began. The
  // fields found until then are kept.
  bool gave_up;
  uint8_t phase;
  int8_t field;            // the field the comment being read gives, or -1
  uint32_t comments_left;  // still to come by the count, after the one being read
  uint32_t comments;       // comment lengths taken
  uint32_t rest;           // bytes of the comment being read not yet taken
  uint64_t skip;           // bytes to pass over before the next one is taken
  size_t held_size, held_wanted;
  uint8_t held[kVorbisMostTextBytes];
};

void StartVorbisComment(VorbisComment& comment);
// Takes the next `size` bytes of the comment and returns how many it used: all of them,
// unless it is done or first wants bytes passed over.
size_t TakeCommentBytes(VorbisComment& comment, const uint8_t* bytes, size_t size);
// Passes over up to `most` of the bytes it wants passed over and returns how many; the
// reader around it moves past them in the file, unread.
uint64_t PassCommentBytes(VorbisComment& comment, uint64_t most);
