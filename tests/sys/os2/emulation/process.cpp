// The end of the process; the program has one thread, so ending it ends the process
// whichever action is asked. The host keeps the low byte of the status, which holds
// every status this program ends with.
#include <stdlib.h>

#include "sys/os2/os2_api.h"

extern "C" void APIENTRY DosExit(ULONG, ULONG result) {
  exit(static_cast<int>(result));
}
