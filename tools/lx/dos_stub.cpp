#include "dos_stub.h"

#include <string.h>

namespace lx {
namespace {

constexpr uint32_t kHeaderSize = 0x40;  // paragraphs of the header: 4
constexpr uint32_t kNewHeaderPointer = 0x3C;
constexpr uint32_t kStubStack = 0x100;

// Real-mode code, loaded at CS:0: DS = CS, print the line (DOS function 09h), end with
// status 1 (function 4Ch).
constexpr uint8_t kCode[] = {
    0x0E,              // push cs
    0x1F,              // pop ds
    0xBA, 0x0E, 0x00,  // mov dx, offset of the line (0Eh, right after this code)
    0xB4, 0x09,        // mov ah, 09h
    0xCD, 0x21,        // int 21h
    0xB8, 0x01, 0x4C,  // mov ax, 4C01h
    0xCD, 0x21,        // int 21h
};
static_assert(sizeof kCode == 0x0E, "the line follows the code");

// In code page 850, ended by CR LF and the '$' that ends a line for function 09h.
constexpr char kLine[] = "Dieses Programm ben\x94tigt OS/2.\r\n$";

void Put16(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

std::vector<uint8_t> DosStub() {
  uint32_t line_size = static_cast<uint32_t>(strlen(kLine));
  uint32_t size = (kHeaderSize + sizeof kCode + line_size + 15) / 16 * 16;
  std::vector<uint8_t> stub(size, 0);
  memcpy(stub.data() + kHeaderSize, kCode, sizeof kCode);
  memcpy(stub.data() + kHeaderSize + sizeof kCode, kLine, line_size);
  uint32_t image_size = size - kHeaderSize;
  stub[0] = 'M';
  stub[1] = 'Z';
  Put16(stub, 0x02, size % 512);          // bytes in the last 512-byte page
  Put16(stub, 0x04, (size + 511) / 512);  // 512-byte pages
  Put16(stub, 0x08, kHeaderSize / 16);    // header paragraphs
  Put16(stub, 0x0A, kStubStack / 16);     // paragraphs needed beyond the image: the stack
  Put16(stub, 0x0C, 0xFFFF);
  Put16(stub, 0x0E, 0);                        // SS, relative to the image
  Put16(stub, 0x10, image_size + kStubStack);  // SP
  Put16(stub, 0x14, 0);                        // IP
  Put16(stub, 0x16, 0);                        // CS, relative to the image
  Put16(stub, 0x18, kHeaderSize);              // relocation table: none, right after the header
  return stub;
}

void PointStubAt(std::vector<uint8_t>& stub, uint32_t lx_header) {
  for (uint32_t i = 0; i < 4; ++i)
    stub[kNewHeaderPointer + i] = static_cast<uint8_t>(lx_header >> (8 * i));
}

}  // namespace lx
