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
Str255 UpperCaseText(Str255 text, const Charset& charset);
bool ReplaceFirst(Str255& text, Str255 pattern, Str255 replacement, const Charset& charset);
Str255 EscapeSpaces(Str255 text, const Charset& charset);
Str255 EncodeUmlauts(Str255 text, const Charset& charset);

// A number's decimal digits, written from the right into a small array of their own, so
// that a size costs no Str255.
struct DigitText {
  char chars[26];  // the 20 digits of a 64-bit value and 6 points
  uint8_t from;    // where the digits begin
};

Text TextOf(const DigitText& digits);

// The decimal digits of an unsigned value, with a point between groups of three when
// `grouped`; a template so that the 16-bit build, whose sizes are 32-bit, never needs
// 64-bit division.
template <typename Unsigned>
DigitText DigitTextOf(Unsigned value, bool grouped) {
  DigitText text;
  size_t at = sizeof text.chars;
  unsigned in_group = 0;
  do {
    if (grouped && in_group == 3) {
      text.chars[--at] = '.';
      in_group = 0;
    }
    text.chars[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
    ++in_group;
  } while (value != 0);
  text.from = static_cast<uint8_t>(at);
  return text;
}

template <typename Unsigned>
Str255 DecimalDigits(Unsigned value) {
  return MakeStr255(TextOf(DigitTextOf(value, false)));
}
