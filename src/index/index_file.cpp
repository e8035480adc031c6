#include "index/index_file.h"

#include "run/globals.h"

void FlushIndex() {
  IndexFileState& file = TT.IndexFile;
  if (file.buffered == 0) return;
  sys::WriteIndexFile(Text{file.buffer, file.buffered});
  file.buffered = 0;
}

void PutBytes(Text bytes) {
  IndexFileState& file = TT.IndexFile;
  while (bytes.size > 0) {
    if (file.buffered == sizeof file.buffer) FlushIndex();
    size_t room = sizeof file.buffer - file.buffered;
    size_t taken = bytes.size < room ? bytes.size : room;
    CopyBytes(file.buffer + file.buffered, bytes.data, taken);
    file.buffered += taken;
    bytes.data += taken;
    bytes.size -= taken;
  }
}

void PutLiteral(const char* ascii) {
  PutBytes(TextOf(ascii));
}

// The document's lines end with CR LF on every system.
void EndLine() {
  PutBytes(Text{"\r\n", 2});
}
