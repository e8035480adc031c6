// The folder part of a path as given, for the files whose folder the layer opens itself.
#pragma once

#include "text/text.h"

namespace sys {

// `path` up to and including its last '/', empty where it has none.
inline Text FolderPartOf(Text path) {
  size_t end = path.size;
  while (end > 0 && path.data[end - 1] != '/') --end;
  return Text{path.data, end};
}

}  // namespace sys
