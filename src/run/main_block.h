#pragma once

// The whole run, from the banner to the exit status. Each system's start-up calls it
// once its command line can be read.
[[noreturn]] void RunProgram();
