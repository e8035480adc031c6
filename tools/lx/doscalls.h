// The DOSCALLS functions an OS/2 program of ours may import, by their ordinals in
// DOSCALLS.DLL. Nothing else can be imported: the writer refuses any other name.
#pragma once

#include <stdint.h>
#include <string.h>

namespace lx {

struct DosCall {
  const char* name;
  uint16_t ordinal;
};

constexpr char kDosCallsModule[] = "DOSCALLS";

constexpr DosCall kDosCalls[] = {
    {"DosExit", 234},      {"DosSetFilePtr", 256}, {"DosClose", 257},
    {"DosFindClose", 263}, {"DosFindFirst", 264},  {"DosFindNext", 265},
    {"DosOpen", 273},      {"DosRead", 281},       {"DosWrite", 282},
};

// The call of that name, or null.
inline const DosCall* FindDosCall(const char* name) {
  for (const DosCall& call : kDosCalls) {
    if (strcmp(call.name, name) == 0) return &call;
  }
  return nullptr;
}

}  // namespace lx
