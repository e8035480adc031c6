// The command line is argv as the system hands it over, each argument whole.
#include "sys/posix/process.h"

#include <stdlib.h>

#include "sys/posix/console/console.h"
#include "sys/posix/page/new_page.h"
#include "sys/posix/walk/walk_setup.h"
#include "sys/system.h"

namespace sys {

static int ArgCount;
static char** ArgVector;

void KeepArguments(int argc, char** argv) {
  ArgCount = argc > 0 ? argc - 1 : 0;
  ArgVector = argv;
}

size_t ArgumentCount() {
  return static_cast<size_t>(ArgCount);
}

Text Argument(size_t position) {
  return TextOf(ArgVector[position]);
}

// Nothing of the run outlives its status: no new page that is not in place, and where a
// failure ends the run during the walk, no worker, no read in flight, no ring. A console
// that failed is the last thing said.
void Exit(int status) {
  DiscardNewPage();
  StopGatheringAhead();
  exit(StatusAfterConsole(status));
}

}  // namespace sys
