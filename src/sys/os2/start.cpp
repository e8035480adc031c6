// Start-up and end of the program on OS/2. The words come from the argument string that
// the system hands over at start, split by this build's rule: blanks alone separate.
#include "sys/os2/start.h"

#include "run/command_line.h"
#include "run/main_block.h"
#include "sys/system.h"

static Words Arguments;

extern "C" ULONG APIENTRY Os2Start(HMODULE, ULONG, const char*, const char* argument_string) {
  const char* arguments = argument_string;
  while (*arguments != 0) ++arguments;  // the program name, which is no word
  SplitCommandLine(TextOf(arguments + 1), kOs2Split, Arguments);
  RunProgram();
}

namespace sys {

size_t ArgumentCount() {
  return Arguments.count;
}

Text Argument(size_t position) {
  return Arguments.word[position - 1];
}

void Exit(int status) {
  DosExit(EXIT_PROCESS, static_cast<ULONG>(status));
}

}  // namespace sys
