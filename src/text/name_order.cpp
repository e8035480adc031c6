// Natural name order, as readers expect it of a file manager.
//
// Two names are first compared as sequences of keys:
// - an ASCII letter stands for its small form, so that case does not matter: "apfel" before
//   "Birne";
// - a letter of the Latin-1 Supplement or Latin Extended-A that is a plain letter with a mark
//   (Ä, À, É, Ç, Ñ, Ő, Š, İ, Ÿ, ...), in UTF-8, stands for the small form of that plain letter,
//   as a German or French reader files it: "Die Ärzte" before "Die Toten Hosen", "Édith Piaf"
//   before "Zaz", "Äpfel" beside "apfel";
// - a letter of those blocks without such a decomposition stands for the letters a German
//   reader files it as (DIN 5007): Æ for "ae", Œ for "oe", Þ for "th", Ø for "o", Ł for "l",
//   Đ and Ð for "d", ı for "i", each in both cases: "Ærø" beside "aero", "Łódź" before "Lyon";
// - ß and the capital ẞ each stand for two keys, those of "ss": "Straße" has the keys of
//   "Strasse", and both come before "Strasze" and after "Strasr";
// - a run of digits is one key, compared by its value ("Track 2" before "Track 10"), and with
//   equal values the shorter run first ("7" before "07"); it sorts where its first digit would
//   by bytes, after "-" and "." and before the letters;
// - a combining mark (U+0300 to U+036F), as names written decomposed hold them after their
//   letter ("a" + U+0308 for "ä"), stands for no key: the letter before it files the name,
//   so that a decomposed "Äpfel" stands beside the composed one;
// - every other byte is a key of its own, compared by its value, after the letters: invalid
//   UTF-8, other scripts, symbols, the letters of other blocks.
// Names with equal keys are then compared by their bytes, a prefix first: "Apfel" before
// "apfel" before "Äpfel", "Strasse" before "Straße". Only the same bytes compare equal, so the
// order is total and does not depend on the machine.
#include "text/name_order.h"

#include "text/utf8.h"

namespace {

constexpr int kEndOfName = -1;  // a name comes before every name that goes on after it
constexpr int kNumber = '0';    // no other key is a digit: digits always form a run
constexpr int kNoKey = -2;

constexpr uint32_t kFirstCombiningMark = 0x300;
constexpr uint32_t kLastCombiningMark = 0x36F;
constexpr uint32_t kCapitalSharpS = 0x1E9E;
constexpr int kSharpSKey = 's';  // twice

// The small plain letter beneath each character from U+00C0 to U+017F, or kNoBase: the
// first character of its canonical decomposition, where the rest are marks, or for a letter
// without one the letter it is filed as. A capital stands for two letters: A for "ae", O
// for "oe", T for "th", S for "ss" (ß, at U+00DF).
constexpr char kNoBase = '.';
constexpr uint32_t kFirstMarked = 0xC0;
constexpr uint32_t kLastMarked = 0x17F;
constexpr char kBaseLetters[] =
    "aaaaaaAceeeeiiiidnooooo.ouuuuyTS"   // U+00C0 À .. U+00DF ß
    "aaaaaaAceeeeiiiidnooooo.ouuuuyTy"   // U+00E0 à .. U+00FF ÿ
    "aaaaaaccccccccddddeeeeeeeeeegggg"   // U+0100 Ā .. U+011F ğ
    "gggghh..iiiiiiiiii..jjkk.llllll."   // U+0120 Ġ .. U+013F Ŀ
    ".llnnnnnn...ooooooOOrrrrrrssssss"   // U+0140 ŀ .. U+015F ş
    "sstttt..uuuuuuuuuuuuwwyyyzzzzzz.";  // U+0160 Š .. U+017F ſ
static_assert(sizeof kBaseLetters - 1 == kLastMarked - kFirstMarked + 1, "one per character");

// The second letter of a pair, by its first's capital in the table.
int SecondOfPair(char pair) {
  switch (pair) {
    case 'A':
    case 'O':
      return 'e';
    case 'T':
      return 'h';
    default:
      return 's';
  }
}

struct Key {
  int weight;
  // For a number: its digits without leading zeros, and the length of the whole run.
  const char* digits;
  size_t significant;
  size_t run;
};

struct KeyReader {
  Text name;
  size_t at;
  int pending;  // the second key of a letter filed as two, or kNoKey
};

bool IsDigit(unsigned char byte) {
  return byte >= '0' && byte <= '9';
}

Key NumberAt(KeyReader& reader) {
  const char* start = reader.name.data + reader.at;
  size_t run = 0;
  while (reader.at < reader.name.size && IsDigit(reader.name.data[reader.at])) {
    ++reader.at;
    ++run;
  }
  size_t zeros = 0;
  while (zeros < run && start[zeros] == '0') ++zeros;
  return Key{kNumber, start + zeros, run - zeros, run};
}

int SmallForm(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
}

char BaseLetterOf(uint32_t code) {
  if (code < kFirstMarked || code > kLastMarked) return kNoBase;
  return kBaseLetters[code - kFirstMarked];
}

bool IsCombiningMark(uint32_t code) {
  return code >= kFirstCombiningMark && code <= kLastCombiningMark;
}

// A letter with a mark stands for its plain letter, a letter filed as two (ß, ẞ, Æ, ...)
// for the first of their keys, a combining mark for none; any other byte for itself, the bytes
// after it each for themselves.
int NonAsciiKey(KeyReader& reader, unsigned char byte) {
  size_t size = 0;
  uint32_t code = DecodeUtf8(reader.name, reader.at, size);
  if (IsCombiningMark(code)) {
    reader.at += size;
    return kNoKey;
  }
  if (code == kCapitalSharpS) {
    reader.at += size;
    reader.pending = kSharpSKey;
    return kSharpSKey;
  }
  char base = BaseLetterOf(code);
  if (base == kNoBase) {
    ++reader.at;
    return byte;
  }
  reader.at += size;
  if (base >= 'A' && base <= 'Z') {
    reader.pending = SecondOfPair(base);
    return SmallForm(base);
  }
  return base;
}

// An ASCII byte other than a digit is a key of its own, whatever stands around it.
bool IsKeyByItself(unsigned char byte) {
  return byte < 0x80 && !IsDigit(byte);
}

Key NextKey(KeyReader& reader) {
  if (reader.pending != kNoKey) {
    int second = reader.pending;
    reader.pending = kNoKey;
    return Key{second, nullptr, 0, 0};
  }
  for (;;) {
    if (reader.at == reader.name.size) return Key{kEndOfName, nullptr, 0, 0};
    unsigned char byte = reader.name.data[reader.at];
    if (IsDigit(byte)) return NumberAt(reader);
    if (byte < 0x80) {
      ++reader.at;
      return Key{SmallForm(byte), nullptr, 0, 0};
    }
    int weight = NonAsciiKey(reader, byte);
    if (weight != kNoKey) return Key{weight, nullptr, 0, 0};
  }
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

int CompareBytes(const char* a, const char* b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (a[i] != b[i])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  return 0;
}

int CompareSizes(size_t a, size_t b) {
  return (a > b) - (a < b);
}

// By value: more significant digits are more, equal counts compare digit by digit.
int CompareNumbers(const Key& a, const Key& b) {
  if (a.significant != b.significant) return CompareSizes(a.significant, b.significant);
  int order = CompareBytes(a.digits, b.digits, a.significant);
  return order != 0 ? order : CompareSizes(a.run, b.run);
}

// Compares the keys from `start` on, where both names begin a key.
int CompareKeys(Text a, Text b, size_t start) {
  KeyReader in_a{a, start, kNoKey}, in_b{b, start, kNoKey};
  for (;;) {
    Key key_a = NextKey(in_a), key_b = NextKey(in_b);
    if (key_a.weight != key_b.weight) return Sign(key_a.weight - key_b.weight);
    if (key_a.weight == kEndOfName) return 0;
    if (key_a.weight == kNumber) {
      int order = CompareNumbers(key_a, key_b);
      if (order != 0) return order;
    }
  }
}

}  // namespace

int CompareNames(Text a, Text b) {
  size_t shorter = a.size < b.size ? a.size : b.size;
  size_t differ = 0;
  while (differ < shorter && a.data[differ] == b.data[differ]) ++differ;
  // The same bytes give the same keys, up to the last key that surely ends before they differ.
  size_t start = differ;
  while (start > 0 && !IsKeyByItself(a.data[start - 1])) --start;
  int order = CompareKeys(a, b, start);
  if (order != 0) return order;
  if (differ < shorter) return CompareBytes(a.data + differ, b.data + differ, 1);
  return CompareSizes(a.size, b.size);
}
