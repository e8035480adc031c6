// A system whose directory listings are scripted by the test, so that the order in
// which entries arrive is known.
#pragma once

#include <stddef.h>
#include <stdint.h>

using FileSize = uint32_t;

namespace sys {

constexpr char kPathSeparator = '\\';
constexpr size_t kPathCapacity = 64;    // small, to reach the limit with short names
constexpr size_t kIndexBufferSize = 1;  // every byte at once: console and document interleave

struct DirSearch {
  const void* listing;  // the scripted entries, or null once the listing is exhausted
  size_t index;
  const void* fault;  // the listing's scripted fault, if it has one
  size_t started;     // its place among the listings started
};

struct ProbeFile {
  const void* file;  // the scripted file
};

}  // namespace sys
