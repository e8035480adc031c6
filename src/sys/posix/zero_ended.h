// A NUL-terminated copy of a text, for the system calls that want one.
#pragma once

#include <limits.h>

#include "text/text.h"

class ZeroEnded {
 public:
  explicit ZeroEnded(Text text) : fits_(text.size < sizeof chars_) {
    size_t size = fits_ ? text.size : 0;
    CopyBytes(chars_, text.data, size);
    chars_[size] = 0;
  }
  // A text too long for the system is not cut: a cut path would name another file.
  bool fits() const { return fits_; }
  const char* c_str() const { return chars_; }

 private:
  bool fits_;
  char chars_[PATH_MAX];
};
