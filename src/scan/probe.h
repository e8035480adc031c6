// What the document needs to know of one file: its size and, for a tagged file, the
// fields of its tags as the system reads them.
#pragma once

#include "sys/system.h"
#include "tags/id3v1.h"
#include "text/text.h"

struct FileFacts {
  FileSize size;
  bool has_tag;
  char trailer[kTrailerSize];
  sys::TagFields tag;  // while has_tag
};

// Never fails: what cannot be read counts as size 0 and no tag.
void ReadFileFacts(const sys::DirSearch& listing, Text path, FileFacts& facts);
