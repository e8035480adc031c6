// An OS/2 executable in the LX format, read the way the OS/2 loader reads it: the
// header fields a loader relies on, the objects and their pages, the fixup records of
// every page and the names of the imported modules. This reader is written from the
// format's description on its own, apart from the writer in tools/lx, so that the two
// check each other.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace lxload {

constexpr uint32_t kPageSize = 4096;

// Module flags: the internal fixups have been left out (the objects must lie at their bases).
constexpr uint32_t kNoInternalFixups = 0x00000010;

// Object flags.
constexpr uint32_t kReadable = 0x0001;
constexpr uint32_t kWritable = 0x0002;
constexpr uint32_t kExecutable = 0x0004;

struct Page {
  uint32_t file_offset;  // of its bytes
  uint32_t size;         // bytes in the file; the rest of the page is zeroed
};

struct Object {
  uint32_t size;  // in memory
  uint32_t base;  // where an EXE's object is loaded
  uint32_t flags;
  std::vector<Page> pages;
  std::vector<uint32_t> page_numbers;  // their logical page numbers, from 1
};

// Fixup source types: an address, or the distance from the field's end to it.
constexpr uint8_t kSourceOffset32 = 0x07;
constexpr uint8_t kSourceSelfRelative32 = 0x08;

struct Fixup {
  uint8_t source;         // kSourceOffset32 or kSourceSelfRelative32
  int32_t source_offset;  // from the start of the page; negative for a field begun before
  bool import;
  uint32_t target;  // internal: the object, from 1; import: the module, from 1
  uint32_t offset;  // internal: in the target object; import: the ordinal
  uint32_t additive;
};

struct Module {
  std::string name;  // from the resident name table
  uint32_t flags;
  uint32_t entry_object, entry_offset;  // objects from 1
  uint32_t stack_object, stack_offset;
  std::vector<Object> objects;
  std::vector<std::vector<Fixup>> fixups;  // by logical page, from page 1 at index 0
  std::vector<std::string> import_modules;
};

// False, with `error` set, for a file OS/2 would refuse or that uses what this reader does
// not know (iterated or compressed pages, imports by name, fixups through the entry table).
bool ReadLxModule(const std::vector<uint8_t>& file, Module& module, std::string& error);

}  // namespace lxload
