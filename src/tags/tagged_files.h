// Which files are read for their tags: the one rule the walk and the layers that read
// ahead of it share, so that no file is read by one and passed over by the other.
#pragma once

#include "text/text.h"

// Whether `name` ends in `ending` (lower-case ASCII letters and digits), the letters'
// case ignored.
bool HasNameEnding(Text name, const char* ending);

// A name whose last three bytes spell "mp3" in any case.
bool IsMp3Name(Text name);
