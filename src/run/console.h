// The program's console texts are written in UTF-8 here and reach the console in the
// build's character set.
#pragma once

#include "text/text.h"

void WriteConsoleText(const char* utf8);
void WriteConsoleLine(const char* utf8);
void WriteConsoleLine(Text text);       // a text that is already in the console's set
void WriteErrorLine(const char* utf8);  // where the system wants what went wrong
void WriteProgressMark();
// Ends the row of progress marks as the system wants it, if a mark was written.
void EndRowOfMarks();

// Exposed for tests: `utf8` in `charset`, through `write`.
void TranscodeConsoleText(const char* utf8, const struct Charset& charset, void (*write)(Text));
