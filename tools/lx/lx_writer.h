// Lays an image out as a 32-bit OS/2 executable in the LX format: the DOS stub, the LX
// header, the loader section (object table, object page table, resident name table,
// entry table), the fixup section (fixup page table, fixup records, import module name
// table, import procedure name table) and the pages of the objects.
#pragma once

#include <stdint.h>

#include <vector>

#include "lx_image.h"

namespace lx {

// `module_name` is the name of the module in the resident name table (at most 127 bytes).
std::vector<uint8_t> WriteLxFile(const Image& image, const char* module_name);

}  // namespace lx
