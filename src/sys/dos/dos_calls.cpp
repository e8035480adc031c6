#include "sys/dos/dos_calls.h"

namespace dos {

namespace {

struct Registers {
  uint16_t ax, bx, cx, dx;
};

// Every pointer of ours lies in the one segment: its low 16 bits are the offset.
uint16_t OffsetOf(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

uint16_t Function(uint8_t number, uint8_t al = 0) {
  return static_cast<uint16_t>(number << 8 | al);
}

// DOS reports failure in the carry flag, with the error code in AX.
bool Interrupt21(Registers& registers) {
  bool carry;
  asm volatile("int $0x21"
               : "=@ccc"(carry), "+a"(registers.ax), "+b"(registers.bx), "+c"(registers.cx),
                 "+d"(registers.dx)
               :
               : "memory");
  return carry;
}

Result Call(Registers registers) {
  bool failed = Interrupt21(registers);
  return Result{failed, registers.ax};
}

}  // namespace

void SetTransferArea(void* area) {
  Call({Function(0x1A), 0, 0, OffsetOf(area)});
}

Result FindFirst(const char* pattern, uint8_t attributes) {
  return Call({Function(0x4E), 0, attributes, OffsetOf(pattern)});
}

Result FindNext() {
  return Call({Function(0x4F), 0, 0, 0});
}

Result CreateFile(const char* path) {
  return Call({Function(0x3C), 0, 0, OffsetOf(path)});  // no attribute bit: a plain file
}

// Read access that leaves the file open to everyone else.
static const uint8_t kReadDenyNone = 0x40;

Result OpenForReading(const char* path) {
  return Call({Function(0x3D, kReadDenyNone), 0, 0, OffsetOf(path)});
}

Result CloseFile(uint16_t handle) {
  return Call({Function(0x3E), handle, 0, 0});
}

Result ReadFile(uint16_t handle, char* buffer, uint16_t count) {
  return Call({Function(0x3F), handle, count, OffsetOf(buffer)});
}

// A text never spans more than our one segment, so its size fits CX.
Result WriteFile(uint16_t handle, Text bytes) {
  return Call({Function(0x40), handle, static_cast<uint16_t>(bytes.size), OffsetOf(bytes.data)});
}

Position Seek(uint16_t handle, Origin origin, uint32_t offset) {
  Registers registers{Function(0x42, static_cast<uint8_t>(origin)), handle,
                      static_cast<uint16_t>(offset >> 16), static_cast<uint16_t>(offset)};
  bool failed = Interrupt21(registers);
  return Position{failed, static_cast<uint32_t>(registers.dx) << 16 | registers.ax};
}

void Terminate(uint8_t status) {
  Call({Function(0x4C, status), 0, 0, 0});
  __builtin_unreachable();
}

}  // namespace dos
