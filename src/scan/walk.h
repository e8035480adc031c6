// The walk over the source tree: every file below it, depth first, in the order the
// system lists them; one progress mark per subdirectory when it is done.
#pragma once

#include "text/text.h"

void ScanDirectory(Text source_dir);

// "." and "..": never walked, never listed.
bool IsDotName(Text name);
