// The command line of a DOS program: the tail of its program segment prefix.
#pragma once

namespace sys {

// Takes the tail apart into words; called once at start, before anything can use the
// transfer area that DOS placed over the tail.
void ReadCommandTail();

}  // namespace sys
