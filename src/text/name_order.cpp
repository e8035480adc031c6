// Natural name order, as readers expect it of a file manager.
//
// Two names are first compared as sequences of keys:
// - an ASCII letter stands for its small form, and each of the seven German letters for the
//   UTF-8 bytes of its small form (the capital sharp s, which the character table does not
//   hold, for those of ß), so that case does not matter: "apfel" before "Birne", "Über" beside
//   "über";
// - a run of digits is one key, compared by its value ("Track 2" before "Track 10"), and with
//   equal values the shorter run first ("7" before "07"); it sorts where its first digit would
//   by bytes, after "-" and "." and before the letters;
// - every other byte, invalid UTF-8 and other non-ASCII characters included, is a key of its
//   own, compared by its value.
// Names with equal keys are then compared by their bytes, a prefix first: "Apfel" before
// "apfel", "Über" before "über". Only the same bytes compare equal, so the order is total and
// does not depend on the machine.
#include "text/name_order.h"

#include "text/charset.h"

namespace {

constexpr int kEndOfName = -1;  // a name comes before every name that goes on after it
constexpr int kNumber = '0';    // no other key is a digit: digits always form a run
// The capital sharp s, U+1E9E, which the character table does not hold.
constexpr char kCapitalSharpSUtf8[] = "\xE1\xBA\x9E";
// The small form of each letter of the character table (ü ö ä Ü Ö Ä ß), by its place there.
constexpr int kSmallForms[kLetterCount] = {0, 1, 2, 0, 1, 2, 6};
constexpr int kSharpS = kLetterCount - 1;
constexpr int kNoKey = -2;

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
  int pending;  // the second byte of a German letter's small form, or kNoKey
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

// A German letter stands for the two bytes of its small form, of which this gives the first;
// any other byte for itself.
int NonAsciiKey(KeyReader& reader, unsigned char byte) {
  size_t size = 1;
  int letter = LetterAt(reader.name, reader.at, kUtf8);
  if (letter >= 0) {
    size = TextOf(kUtf8.letters[letter]).size;
  } else if (StartsWith(reader.name, reader.at, TextOf(kCapitalSharpSUtf8))) {
    letter = kSharpS;
    size = sizeof kCapitalSharpSUtf8 - 1;
  }
  reader.at += size;
  if (letter < 0) return byte;
  const char* small = kUtf8.letters[kSmallForms[letter]];
  reader.pending = static_cast<unsigned char>(small[1]);
  return static_cast<unsigned char>(small[0]);
}

// An ASCII byte other than a digit is a key of its own, whatever stands around it.
bool IsKeyByItself(unsigned char byte) {
  return byte < 0x80 && !IsDigit(byte);
}

int SmallForm(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
}

Key NextKey(KeyReader& reader) {
  if (reader.pending != kNoKey) {
    int second = reader.pending;
    reader.pending = kNoKey;
    return Key{second, nullptr, 0, 0};
  }
  if (reader.at == reader.name.size) return Key{kEndOfName, nullptr, 0, 0};
  unsigned char byte = reader.name.data[reader.at];
  if (IsDigit(byte)) return NumberAt(reader);
  if (byte >= 0x80) return Key{NonAsciiKey(reader, byte), nullptr, 0, 0};
  ++reader.at;
  return Key{SmallForm(byte), nullptr, 0, 0};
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
