// Where OS/2 starts the program.
#pragma once

#include "sys/os2/os2_api.h"

// The entry point, as the system calls it: the program's module, a reserved word, the
// environment, and the argument string (the program name, a NUL, the arguments as typed,
// a NUL). It never returns: the run ends in DosExit.
extern "C" ULONG APIENTRY Os2Start(HMODULE module, ULONG reserved, const char* environment,
                                   const char* argument_string);
