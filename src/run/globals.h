// The program-wide state: set by the run before the walk, read during it.
#pragma once

#include "index/index_file.h"
#include "text/text.h"

struct RunState {
  Text SourceDir;            // argument 1, as given
  Text IndexFileName;        // argument 2, or empty
  IndexFileState IndexFile;  // the document being written
};

extern RunState Run;
