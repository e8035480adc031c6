#include "text/str255.h"

Str255 MakeStr255(Text text) {
  Str255 result{};
  Append(result, text);
  return result;
}

Text TextOf(const Str255& text) {
  return Text{text.chars, text.length};
}

Text TextOf(const DigitText& digits) {
  return Text{digits.chars + digits.from, sizeof digits.chars - digits.from};
}

void InsertAt(Str255& text, size_t index, Text insertion) {
  if (index > text.length) index = text.length;
  size_t kept_tail = text.length - index;
  size_t room = kStr255Capacity - index;
  size_t inserted = insertion.size < room ? insertion.size : room;
  size_t tail = kept_tail < room - inserted ? kept_tail : room - inserted;
  for (size_t i = tail; i > 0; --i)
    text.chars[index + inserted + i - 1] = text.chars[index + i - 1];
  CopyBytes(text.chars + index, insertion.data, inserted);
  text.length = static_cast<uint8_t>(index + inserted + tail);
}

void Append(Str255& text, Text tail) {
  InsertAt(text, text.length, tail);
}

void RemoveAt(Str255& text, size_t index, size_t count) {
  if (index >= text.length) return;
  if (count > text.length - index) count = text.length - index;
  for (size_t i = index; i + count < text.length; ++i) text.chars[i] = text.chars[i + count];
  text.length = static_cast<uint8_t>(text.length - count);
}

Str255 RightPart(Str255 text, uint8_t count) {
  size_t kept = count < text.length ? count : text.length;
  return MakeStr255(Text{text.chars + text.length - kept, kept});
}

// Negative values are grouped on their digits, with the sign in front.
Str255 GroupThousands(int32_t value) {
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  Str255 grouped = MakeStr255(TextOf(DigitTextOf(magnitude, true)));
  if (value < 0) InsertAt(grouped, 0, Text{"-", 1});
  return grouped;
}

Str255 UpperCaseText(Str255 text, const Charset& charset) {
  Text view = TextOf(text);
  for (size_t i = 0; i < text.length; ++i) {
    char c = text.chars[i];
    if (c >= 'a' && c <= 'z') {
      text.chars[i] = static_cast<char>(c - 0x20);
      continue;
    }
    int letter = LetterAt(view, i, charset);
    if (letter < 0 || letter >= kCasedLetterPairs) continue;
    // A small letter and its capital have bytes of the same length in every set.
    Text capital = TextOf(charset.letters[letter + kCasedLetterPairs]);
    CopyBytes(text.chars + i, capital.data, capital.size);
    i += capital.size - 1;
  }
  return text;
}

bool ReplaceFirst(Str255& text, Str255 pattern, Str255 replacement, const Charset& charset) {
  if (pattern.length == 0 || pattern.length > text.length) return false;
  const Str255 upper_text = UpperCaseText(text, charset);
  const Str255 upper_pattern = UpperCaseText(pattern, charset);
  for (size_t at = 0; at + pattern.length <= text.length; ++at) {
    if (!StartsWith(TextOf(upper_text), at, TextOf(upper_pattern))) continue;
    RemoveAt(text, at, pattern.length);
    InsertAt(text, at, TextOf(replacement));
    return true;
  }
  return false;
}

Str255 EscapeSpaces(Str255 text, const Charset& charset) {
  const Str255 blank = MakeStr255(Text{" ", 1});
  const Str255 escaped = MakeStr255(Text{"%20", 3});
  while (ReplaceFirst(text, blank, escaped, charset)) {
  }
  return text;
}

// One pass from the left gives what seven passes, one per letter, would give:
// no entity holds any of the letters.
Str255 EncodeUmlauts(Str255 text, const Charset& charset) {
  Text source = TextOf(text);
  Str255 encoded{};
  for (size_t i = 0; i < source.size;) {
    int letter = LetterAt(source, i, charset);
    if (letter < 0) {
      Append(encoded, Text{source.data + i, 1});
      ++i;
      continue;
    }
    Append(encoded, TextOf(kLetterEntities[letter]));
    i += TextOf(charset.letters[letter]).size;
  }
  return encoded;
}
