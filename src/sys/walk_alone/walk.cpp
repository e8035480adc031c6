// The systems whose walk lists each folder itself, in the one thread there is: DOS, Windows
// and OS/2. Nothing runs beside the walk, so nothing starts or stops with it.
#include "sys/system.h"

namespace sys {

void BeginWalk() {}

void EndWalk() {}

}  // namespace sys
