// UTF-8 as names and tag texts hold it: only well-formed sequences count as characters.
#pragma once

#include "text/text.h"

// The code point of a well-formed UTF-8 sequence at text[at], with its length in
// `size`; 0 in `size` when the bytes there are not one (an ASCII byte is not either).
uint32_t DecodeUtf8(Text text, size_t at, size_t& size);
