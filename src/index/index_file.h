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
void PutLiteral(const char* ascii);
void EndLine();
void FlushIndex();
