#include "sys/os2/zero_ended.h"

namespace sys {

bool ZeroEndedPath(Text path, Text tail, char (&out)[kPathCapacity]) {
  out[0] = 0;
  if (path.size >= kPathCapacity || tail.size >= kPathCapacity - path.size) return false;
  CopyBytes(out, path.data, path.size);
  CopyBytes(out + path.size, tail.data, tail.size);
  out[path.size + tail.size] = 0;
  return true;
}

}  // namespace sys
