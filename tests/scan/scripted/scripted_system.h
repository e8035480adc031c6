// What a test scripts and reads back.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sys {

struct ScriptedEntry {
  std::string name;
  uint8_t attributes;
};

namespace scripted {

extern std::map<std::string, std::vector<ScriptedEntry>> Listings;  // by directory path
extern std::vector<std::string> Arguments;
extern std::string Output;               // console and document, in the order they were written
extern std::vector<std::string> Opened;  // every listing that was started, in order

}  // namespace scripted
}  // namespace sys
