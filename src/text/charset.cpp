#include "text/charset.h"

const char* const kLetterEntities[kLetterCount] = {"&uuml;", "&ouml;", "&auml;", "&Uuml;",
                                                   "&Ouml;", "&Auml;", "&szlig;"};
const char* const kLetterUtf8[kLetterCount] = {"\xC3\xBC", "\xC3\xB6", "\xC3\xA4", "\xC3\x9C",
                                               "\xC3\x96", "\xC3\x84", "\xC3\x9F"};
const char kMiddleDotUtf8[] = "\xC2\xB7";

const Charset kCodePage850 = {
    {"\x81", "\x94", "\x84", "\x9A", "\x99", "\x8E", "\xE1"}, "\xFA", false};
const Charset kAnsi1252 = {{"\xFC", "\xF6", "\xE4", "\xDC", "\xD6", "\xC4", "\xDF"}, "\xB7", false};
// Spelt out rather than taken from kLetterUtf8, so that it is constant data: the DOS and
// Windows builds run no initialisers.
const Charset kUtf8 = {
    {"\xC3\xBC", "\xC3\xB6", "\xC3\xA4", "\xC3\x9C", "\xC3\x96", "\xC3\x84", "\xC3\x9F"},
    "\xC2\xB7",
    true};

// Whether the letter's bytes (never none) stand at text[at]: compared as they are read,
// so that a letter that differs costs a byte or two.
static bool LetterStandsAt(Text text, size_t at, const char* letter) {
  for (size_t i = 0; letter[i] != 0; ++i) {
    if (at + i >= text.size || text.data[at + i] != letter[i]) return false;
  }
  return true;
}

int LetterAt(Text text, size_t at, const Charset& charset) {
  for (int letter = 0; letter < kLetterCount; ++letter) {
    if (LetterStandsAt(text, at, charset.letters[letter])) return letter;
  }
  return -1;
}
