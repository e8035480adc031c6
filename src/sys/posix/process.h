// The process on a POSIX system: its arguments, as main received them.
#pragma once

namespace sys {

void KeepArguments(int argc, char** argv);

}  // namespace sys
