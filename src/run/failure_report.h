// The two forms of report that end a run after a failed file operation; each system
// layer picks its own and the exit status that goes with it.
#pragma once

#include "sys/system.h"
#include "text/text.h"

// The number a failure ends the run with: the system's code of a source that cannot be
// listed or of a failed create or close, 101 for a failed write (and for a failure the
// system gave no code for, since 0 would read as success), 202 for a stack too small for
// the tree.
uint32_t FailureNumber(sys::Failure failure, uint32_t code);

// "Exception occured: <what> at $XXXXXXXX", then "Program is terminated." (32-bit builds),
// with the text that names `failure` and, for the source directory, `name`.
void ReportException(sys::Failure failure, Text name, uint32_t code_location);

// "Runtime error NNN at SSSS:OOOO." (the DOS build).
void ReportRuntimeError(uint32_t number, uint16_t segment, uint16_t offset);
