#include "sys/dos/command_tail.h"

#include "run/command_line.h"
#include "sys/system.h"

// At offset 80h of the program segment prefix: the tail's length, then its bytes.
extern "C" const uint8_t CommandTail[128];

namespace sys {

static char Tail[128];
static Words TailWords;

void ReadCommandTail() {
  size_t length = CommandTail[0] < sizeof Tail ? CommandTail[0] : sizeof Tail - 1;
  CopyBytes(Tail, reinterpret_cast<const char*>(CommandTail + 1), length);
  SplitCommandLine(Text{Tail, length}, kDosSplit, TailWords);
}

size_t ArgumentCount() {
  return TailWords.count;
}

Text Argument(size_t position) {
  return TailWords.word[position - 1];
}

}  // namespace sys
