// The program as an LX file holds it: objects at their base addresses, the places that
// need a fixup when they are loaded elsewhere or bound to DOSCALLS, the entry point and
// the stack. The ELF reader fills it in; the LX writer lays it out.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace lx {

constexpr uint32_t kPageSize = 4096;

// Object flags as the LX object table holds them.
constexpr uint32_t kReadable = 0x0001;
constexpr uint32_t kWritable = 0x0002;
constexpr uint32_t kExecutable = 0x0004;
constexpr uint32_t kBigDefault = 0x2000;  // 32-bit code and data

struct Object {
  uint32_t base;  // where OS/2 loads it
  uint32_t size;  // in memory; beyond `bytes` it is zeroed
  uint32_t flags;
  std::vector<uint8_t> bytes;  // what the file holds of it
};

// The places the loader writes a 32-bit value: an address (kOffset32) or the distance
// from the end of the field to an address, as a call or jump holds it (kSelfRelative32).
enum class FixupSize { kOffset32, kSelfRelative32 };

struct Fixup {
  uint32_t object;  // the object whose bytes hold the field (0-based)
  uint32_t offset;  // of the field in that object
  FixupSize size;
  bool import;             // a DOSCALLS function rather than a place in the program
  uint32_t target_object;  // of an internal fixup (0-based)
  uint32_t target_offset;  // of an internal fixup, in its target object
  uint16_t ordinal;        // of an import
};

struct Image {
  std::vector<Object> objects;
  std::vector<Fixup> fixups;  // in the order of their fields
  uint32_t entry_object, entry_offset;
  uint32_t stack_object, stack_offset;  // the stack pointer at start: the top of the stack
};

}  // namespace lx
