// The services of DOS (interrupt 21h) that the program uses, one function each. A
// pointer is an offset into our one segment, which DS and ES hold throughout.
#pragma once

#include <stdint.h>

#include "text/text.h"

namespace dos {

// What a call gives back: on failure the DOS error code in `value`.
struct Result {
  bool failed;
  uint16_t value;
};

constexpr uint16_t kStandardOutput = 1;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kNoMoreFiles = 18;

void SetTransferArea(void* area);                                // 1Ah
Result FindFirst(const char* pattern, uint8_t attributes);       // 4Eh
Result FindNext();                                               // 4Fh
Result CreateFile(const char* path);                             // 3Ch
Result OpenForReading(const char* path);                         // 3Dh
Result CloseFile(uint16_t handle);                               // 3Eh
Result ReadFile(uint16_t handle, char* buffer, uint16_t count);  // 3Fh
Result WriteFile(uint16_t handle, Text bytes);                   // 40h

// 42h: moves the file position by `offset` from where `origin` says; gives the new
// position, counted from the start of the file.
enum class Origin : uint8_t { kStart = 0, kEnd = 2 };
struct Position {
  bool failed;
  uint32_t value;
};
Position Seek(uint16_t handle, Origin origin, uint32_t offset);
[[noreturn]] void Terminate(uint8_t status);  // 4Ch

}  // namespace dos
