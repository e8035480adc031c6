// UTF-8 as names and tag texts hold it: only well-formed sequences count as characters.
#pragma once

#include "text/text.h"

// The code point of the well-formed UTF-8 sequence at text[at], its length in `size`.
// `size` is 0 where the bytes there are no such sequence; a single ASCII byte does not
// count as one. Inline: the markup writers call it for every byte beyond ASCII.
inline uint32_t DecodeUtf8(Text text, size_t at, size_t& size) {
  unsigned char lead = static_cast<unsigned char>(text.data[at]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  size = 0;
  if (length == 0 || lead > 0xF4 || text.size - at < length) return 0;
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text.data[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  size = length;
  return code;
}
