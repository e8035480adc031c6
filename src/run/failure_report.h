// The two forms of report that end a run after a failed file operation; each system
// layer picks its own and the exit status that goes with it.
#pragma once

#include "text/text.h"

// "Exception occured: <what> at $XXXXXXXX", then "Program is terminated." (32-bit builds).
void ReportException(const char* what, uint32_t code_location);

// "Runtime error NNN at SSSS:OOOO." (the DOS build).
void ReportRuntimeError(uint32_t number, uint16_t segment, uint16_t offset);

// The texts of the 32-bit builds' report, by failure.
extern const char kFileNotFoundText[];
extern const char kInOutErrorText[];
