// What one fuzz input makes of the system, and what the core did with it.
#pragma once

#include <cstdint>
#include <string>

#include "text/charset.h"

namespace sys {
namespace fuzzed {

constexpr size_t kTrailerSize = 128;

// A folder with one file in it.
struct Case {
  std::string folder;  // the source folder's path
  std::string name;    // the file's name
  bool opens;          // whether the probe can open the file
  uint64_t size;
  char trailer[kTrailerSize];  // the file's last bytes
  size_t link_skip;            // how many bytes of the path the link drops
};

extern Case Current;
extern Charset Names;  // the set of names and words the build would have

// What the core did.
extern std::string Document;
extern int OpenSearches;
extern int OpenProbes;
extern bool ReadAnnounced;  // the open was told a read follows

}  // namespace fuzzed
}  // namespace sys
