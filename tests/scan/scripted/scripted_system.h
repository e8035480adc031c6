// What a test scripts and reads back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "target.h"

namespace sys {

// The file behind a listed entry as the probe finds it, which need not be what the listing
// saw: it may have gone, or changed, in between.
struct ScriptedFile {
  bool opens = true;
  FileSize size = 2048;
  std::string read;  // what a read delivers, however much it asked for
};

struct ScriptedEntry {
  std::string name;
  uint8_t attributes;
  ScriptedFile file = {};
};

// A listing that fails once it has delivered `after` entries, with the system's `status`.
struct ListingFault {
  size_t after;
  int status;
};

namespace scripted {

extern std::map<std::string, std::vector<ScriptedEntry>> Listings;  // by directory path
extern std::map<std::string, ListingFault> ListingFaults;           // by directory path
extern std::vector<std::string> Arguments;
extern std::string Output;               // console and document, in the order they were written
extern std::vector<std::string> Opened;  // every listing that was started, in order
extern std::vector<std::string> Closed;  // every listing that was closed, in order
// The probe's calls, in order: "open PATH", "read OFFSET COUNT", "close".
extern std::vector<std::string> ProbeCalls;
// The entries the walk left out, each as its folder's path, a separator and its name, and
// a separator after a folder's.
extern std::vector<std::string> LeftOut;

}  // namespace scripted
}  // namespace sys
