// The fields of an MP3 file's annotation where both tags are read: each from the ID3
// version 2 tag at the file's start where that has it, otherwise from the ID3 version 1
// trailer; decoded, so that the page is ASCII whatever character set a tag was written in.
#pragma once

#include "tags/id3v2.h"
#include "tags/tag_text.h"

struct ChosenTags {
  TagText text[kId3v2FieldCount];  // artist, title, album
  bool any;                        // whether the file has a tag to show
};

// From what the reader found (done or not) and the trailer, null where the file has none.
void ChooseTags(const Id3v2Reader& reader, const char* trailer, ChosenTags& chosen);
