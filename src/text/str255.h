// Length-prefixed strings of at most 255 bytes, and the helpers that work on them.
// Whatever would make one longer than 255 bytes is dropped without notice.
#pragma once

#include "text/charset.h"
#include "text/text.h"

constexpr size_t kStr255Capacity = 255;

struct Str255 {
  uint8_t length;
  char chars[kStr255Capacity];
};

Str255 MakeStr255(Text text);
Text TextOf(const Str255& text);
void Append(Str255& text, Text tail);
void InsertAt(Str255& text, size_t index, Text insertion);  // index counts from 0
void RemoveAt(Str255& text, size_t index, size_t count);

Str255 RightPart(Str255 text, uint8_t count);
Str255 GroupThousands(int32_t value);
Str255 GroupDigits(Str255 digits);  // the point insertion of GroupThousands on a digit string
Str255 UpperCaseText(Str255 text, const Charset& charset);
bool ReplaceFirst(Str255& text, Str255 pattern, Str255 replacement, const Charset& charset);
Str255 EscapeSpaces(Str255 text, const Charset& charset);
Str255 EncodeUmlauts(Str255 text, const Charset& charset);

// The decimal digits of an unsigned value; a template so that the 16-bit build, whose
// sizes are 32-bit, never needs 64-bit division.
template <typename Unsigned>
Str255 DecimalDigits(Unsigned value) {
  char reversed[24];
  size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Str255 digits{};
  while (count > 0) digits.chars[digits.length++] = reversed[--count];
  return digits;
}
