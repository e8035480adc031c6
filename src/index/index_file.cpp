#include "index/index_file.h"

#include "run/globals.h"

void FlushIndex() {
  IndexFileState& file = Run.IndexFile;
  if (file.buffered == 0) return;
  sys::WriteIndexFile(Text{file.buffer, file.buffered});
  file.buffered = 0;
}

void PutBytes(Text bytes) {
  IndexFileState& file = Run.IndexFile;
  // Nearly every piece fits what is left of the buffer.
  if (bytes.size <= sizeof file.buffer - file.buffered) {
    CopyBytes(file.buffer + file.buffered, bytes.data, bytes.size);
    file.buffered += bytes.size;
    return;
  }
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

Room FreeRoom() {
  IndexFileState& file = Run.IndexFile;
  return Room{file.buffer + file.buffered, sizeof file.buffer - file.buffered};
}

void TakeRoom(size_t used) {
  Run.IndexFile.buffered += used;
}

// The document's lines end with CR LF on every system.
void EndLine() {
  PutLiteral("\r\n");
}
