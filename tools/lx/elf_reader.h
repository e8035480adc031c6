// Reads the program as ld links it (a 32-bit i386 ELF executable, its relocations kept by
// --emit-relocs) into an LX image. Whatever an LX file could not hold as it was meant is
// refused with the reason: a relocation of an unknown type, a symbol left undefined that
// is none of the DOSCALLS functions, an import with an added distance.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "lx_image.h"

namespace lx {

// Each loadable segment becomes one object; the segment of the section ".stack" is the
// stack. False, with `error` set, for what cannot be represented.
bool ReadElfImage(const std::vector<uint8_t>& file, Image& image, std::string& error);

}  // namespace lx
