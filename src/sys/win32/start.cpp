// Start-up of the program on Windows: no C runtime runs before it. The command line is
// the one text the system keeps for the process, split here by the Windows rule.
#include "run/command_line.h"
#include "run/main_block.h"
#include "sys/system.h"
#include "sys/win32/kernel32.h"

namespace sys {

static Words ArgumentWords;

static void KeepArguments(Text line) {
  SplitCommandLine(line, kWindowsSplit, ArgumentWords);
}

size_t ArgumentCount() {
  return ArgumentWords.count;
}

Text Argument(size_t position) {
  return ArgumentWords.word[position - 1];
}

void Exit(int status) {
  win32::ExitProcess(static_cast<unsigned>(status));
}

}  // namespace sys

// The entry point the linker names in the program's header. Windows promises only a
// 4-byte aligned stack here, so it is aligned for the code below.
extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void __stdcall TolvaneStart() {
  sys::KeepArguments(TextOf(win32::GetCommandLineA()));
  RunProgram();
}
