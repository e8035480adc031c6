// The index document's file: its bytes pass through one buffer on their way to the
// system, so that the document costs few writes.
#pragma once

#include "sys/system.h"
#include "text/text.h"

struct IndexFileState {
  size_t buffered;
  char buffer[sys::kIndexBufferSize];
  sys::LinkBase link_base;
};

void PutBytes(Text bytes);
void EndLine();
void FlushIndex();

// The buffer's free end, for the writers that put outside text there directly, in the
// one pass that looks at each byte; TakeRoom hands back how much of it they used. The
// buffer goes out full, as with PutBytes, so that every write but the last is of its
// whole size.
struct Room {
  char* at;
  size_t size;
};

Room FreeRoom();
void TakeRoom(size_t used);

// A literal's size is known when compiled, so its bytes are never counted at run time.
template <size_t kSize>
void PutLiteral(const char (&ascii)[kSize]) {
  PutBytes(Text{ascii, kSize - 1});
}
