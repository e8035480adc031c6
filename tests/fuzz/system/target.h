// The system the fuzzer plays: one folder holding one file, both taken from the input.
#pragma once

#include <stddef.h>
#include <stdint.h>

using FileSize = uint64_t;

namespace sys {

constexpr char kPathSeparator = '/';
// Within reach of the fuzzer's inputs, so that paths that do not fit are tried as often as
// those that just fit.
constexpr size_t kPathCapacity = 1024;
// Small and odd: entities, references and line ends fall across the flushes.
constexpr size_t kIndexBufferSize = 61;

struct DirSearch {
  bool delivered;  // the one entry of the folder
};

struct ProbeFile {
  bool open;
};

}  // namespace sys
