// Numbers as the tags' formats store them: ID3, FLAC and MP4 with the high byte first, the
// Vorbis comment and Ogg with the low byte first.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The number in the first `count` bytes, high byte first; `count` is at most four.
inline uint32_t BigEndian(const uint8_t* bytes, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

inline uint32_t LittleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[3]) << 24 | bytes[2] << 16 | bytes[1] << 8 | bytes[0];
}
