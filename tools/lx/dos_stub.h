// The DOS program at the start of every OS/2 executable: what a DOS user who starts
// TOLVANE.EXE sees, one line saying that it needs OS/2, and a status that is not 0.
#pragma once

#include <stdint.h>

#include <vector>

namespace lx {

// The stub, its header's pointer to the LX header (offset 3Ch) set to `lx_header`; the
// stub's length is the first offset that may hold it.
std::vector<uint8_t> DosStub();
void PointStubAt(std::vector<uint8_t>& stub, uint32_t lx_header);

}  // namespace lx
