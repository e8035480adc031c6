// The console texts of the run: banner, usage and the one error the program reports.
#pragma once

#include "text/text.h"

Text ProgramTitle();
void ShowVersion();
void ShowBanner();
[[noreturn]] void ShowUsage();
[[noreturn]] void ReportTooFewParams();
