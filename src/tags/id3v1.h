// The ID3 version 1 trailer: the last 128 bytes of an MP3 file, "TAG", then title, artist
// and album of 30 bytes each.
#pragma once

#include <stddef.h>

constexpr size_t kTrailerSize = 128;
constexpr size_t kTagFieldSize = 30;
constexpr size_t kTagTitle = 3;
constexpr size_t kTagArtist = 33;
constexpr size_t kTagAlbum = 63;

// Whether the 128 bytes at `trailer` are such a tag.
inline bool IsId3v1Trailer(const char* trailer) {
  return trailer[0] == 'T' && trailer[1] == 'A' && trailer[2] == 'G';
}
