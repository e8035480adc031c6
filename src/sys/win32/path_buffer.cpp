#include "sys/win32/path_buffer.h"

namespace sys {

bool MakePath(PathBuffer& buffer, Text path, Text tail) {
  if (path.size + tail.size >= sizeof buffer.chars) return false;
  CopyBytes(buffer.chars, path.data, path.size);
  CopyBytes(buffer.chars + path.size, tail.data, tail.size);
  buffer.chars[path.size + tail.size] = 0;
  return true;
}

}  // namespace sys
