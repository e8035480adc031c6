// The Vorbis comment, as FLAC stores it in a metadata block and Ogg Vorbis and Opus in
// their second packet, read for its artist, title and album. Its bytes are given as they
// arrive, in as many pieces as the file's layout cuts them into; the bytes of comments not
// wanted (a cover among them, often several MiB) are passed over unheld, by the count it
// asks the reader around it to pass.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tags/id3v2.h"
#include "tags/tag_text.h"

// Comments are followed whatever their count says, each passed over by its length; no more
// than this many, far more than any file has: the reader around it costs at most about one
// read a comment.
constexpr unsigned kVorbisMostComments = 4096;
// Of a field's values the first kTagMostTextBytes in all are decoded.
constexpr size_t kVorbisMostTextBytes = kTagMostTextBytes;

struct VorbisComment {
  TagText fields[kTagFieldCount];       // each field's values joined by " / ", or empty
  uint16_t text_bytes[kTagFieldCount];  // of each field's values, decoded so far
  bool done;
  // True where kVorbisMostComments comments were followed and a further one began; the
  // fields found before are kept.
  bool gave_up;
  uint8_t phase;
  int8_t field;            // the field the comment being read gives, or -1
  uint32_t comments_left;  // by the count, beyond the one being read
  uint32_t comments;       // comment lengths taken
  uint32_t rest;           // of the comment being read, beyond the bytes taken
  uint64_t skip;           // bytes to pass over before the next one is taken
  size_t held_size, held_wanted;
  uint8_t held[kVorbisMostTextBytes];
};

void StartVorbisComment(VorbisComment& comment);
// Takes the comment's next bytes, `size` of them, and gives how many it used: all of them,
// unless it is done or wants some passed over first.
size_t TakeCommentBytes(VorbisComment& comment, const uint8_t* bytes, size_t size);
// Of the bytes it wants passed over, up to `most`: gives how many, which the reader around
// it passes over unread.
uint64_t PassCommentBytes(VorbisComment& comment, uint64_t most);
