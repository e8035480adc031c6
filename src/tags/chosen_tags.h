// The fields of a file's annotation where its tags are read and decoded: each from what the
// reader of its format found (for an MP3 file the ID3 version 2 tag at its start) where that
// has it, otherwise from the ID3 version 1 trailer where its format has one; decoded, so
// that the page is ASCII whatever character set a tag was written in.
#pragma once

#include "tags/tag_reader.h"
#include "tags/tag_text.h"

struct ChosenTags {
  TagText text[kTagFieldCount];  // artist, title, album
  bool any;                      // whether the file has a tag to show
};

// Chooses from what the reader found, whether or not it read to the end, and from the
// trailer; `trailer` is null where the file has none.
void ChooseTags(const TagReader& reader, const char* trailer, ChosenTags& chosen);
