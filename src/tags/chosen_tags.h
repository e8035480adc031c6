// The artist, title and album a file's entry shows. Each field comes from the tag that the
// reader of the file's format found; an MP3 file whose ID3 version 2 tag lacks a field, or
// that has no such tag, takes the field from its ID3 version 1 trailer. The fields are
// decoded, so that the page is ASCII whatever character set a tag was written in.
#pragma once

#include "tags/tag_reader.h"
#include "tags/tag_text.h"

struct ChosenTags {
  TagText text[kId3v2FieldCount];  // artist, title, album
  bool any;                        // whether the file has a tag to show
};

// Chooses from what the reader found, whether or not it read to the end, and from the
// trailer; `trailer` is null where the file has none.
void ChooseTags(const TagReader& reader, const char* trailer, ChosenTags& chosen);
