// Which files are read for their tags: the one rule the walk and the layers that read
// ahead of it share, so that no file is read by one and passed over by the other.
#pragma once

#include "text/text.h"

// Whether `name` ends in `ending` (lower-case ASCII letters and digits), the letters'
// case ignored.
bool HasNameEnding(Text name, const char* ending);

// A name whose last three bytes spell "mp3" in any case.
bool IsMp3Name(Text name);

// The formats whose tags a page may show. A file's name says which one by its ending, case
// ignored: "mp3" (as IsMp3Name), .flac, .ogg, .oga, .opus, .spx, .m4a, .m4b, .mp4; any other
// ending gives kNone. The file's own bytes then decide whether it is what its name says.
enum class TagFormat : uint8_t { kNone, kMp3, kFlac, kOgg, kMp4 };
TagFormat TagFormatOfName(Text name);
