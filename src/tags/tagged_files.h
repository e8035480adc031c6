// Which files are read for their tags: the one rule the walk and the layers that read
// ahead of it share, so that no file is read by one and passed over by the other.
#pragma once

#include <stddef.h>

#include "text/text.h"

// Whether `name` ends in `ending` (lower-case ASCII letters and digits), the letters'
// case ignored.
bool HasNameEnding(Text name, const char* ending);

// A name whose last three bytes spell "mp3" in any case.
bool IsMp3Name(Text name);

// The formats whose tags a page may show, and which one a file's name says: by its ending,
// its case ignored (the table in tagged_files.cpp); kNone for any other. The file's own
// bytes then decide whether it is what its name says.
enum class TagFormat : uint8_t {
  kNone,
  kMp3,
  kFlac,
  kOgg,
  kMp4,
  kWav,
  kAiff,
  kDsdiff,
  kDsf,
  kWavPack,
  kMonkeysAudio,
  kMusepack,
  kOptimFrog,
  kTak,
  kTrueAudio,
  kAsf,
};
constexpr size_t kTagFormatCount = 16;
TagFormat TagFormatOfName(Text name);

// Whether a file of `format` may end in an ID3 version 1 trailer, which every system reads
// beside whatever else it reads of the file's tags.
bool HasId3v1Trailer(TagFormat format);
