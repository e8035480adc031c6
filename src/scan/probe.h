// What the document needs to know of one file: its size and, for an MP3 file, the
// fields of its tags as the system reads them.
#pragma once

#include "sys/system.h"
#include "text/text.h"

// The ID3 version 1 trailer: "TAG", then title, artist and album of 30 bytes each.
constexpr size_t kTrailerSize = 128;
constexpr size_t kTagFieldSize = 30;
constexpr size_t kTagTitle = 3;
constexpr size_t kTagArtist = 33;
constexpr size_t kTagAlbum = 63;

struct FileFacts {
  FileSize size;
  bool has_tag;
  char trailer[kTrailerSize];
  sys::TagFields tag;  // while has_tag
};

bool IsMp3Name(Text path);

// Never fails: what cannot be read counts as size 0 and no tag.
void ProbeFile(const sys::DirSearch& listing, Text path, FileFacts& facts);
