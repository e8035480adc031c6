// The few characters the program treats specially, spelt in the bytes of one character set.
// Each build names two such sets: one for its file names and words, one for its console.
#pragma once

#include "text/text.h"

// The seven letters in the order in which they become entities; the first three are
// the small forms of the next three.
constexpr int kLetterCount = 7;
constexpr int kCasedLetterPairs = 3;

struct Charset {
  const char* letters[kLetterCount];  // ü ö ä Ü Ö Ä ß
  const char* middle_dot;             // the progress mark
  bool is_utf8;  // names are UTF-8: every other non-ASCII character is spelt out as a reference
};

extern const char* const kLetterEntities[kLetterCount];
extern const char* const kLetterUtf8[kLetterCount];
extern const char kMiddleDotUtf8[];

extern const Charset kCodePage850;  // the program's own texts, as DOS and OS/2 show them
extern const Charset kAnsi1252;     // what the Windows ANSI interfaces deliver
extern const Charset kUtf8;         // Unix names and terminals

// The letter whose bytes stand at text[at], or -1.
int LetterAt(Text text, size_t at, const Charset& charset);
