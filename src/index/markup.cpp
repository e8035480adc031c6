#include "index/markup.h"

#include "index/index_file.h"
#include "text/str255.h"
#include "text/utf8.h"

namespace {

// The most bytes one place of the text becomes: a reference to the largest code point,
// "&#1114111;", and the longest entity, "&szlig;", fit.
constexpr size_t kWidestReplacement = 12;

// What one place of the text becomes: `size` source bytes replaced by `out`, or
// nothing (size 0) when the byte stands for itself.
struct Replacement {
  Text out;
  size_t size;
  char scratch[kWidestReplacement];
};

// What each byte may need of a writer; a byte with none of a writer's kinds stands for
// itself there and goes into the document without a closer look. The letters are never
// among those: every set spells them with bytes from 80h up.
enum ByteKind : uint8_t {
  kMarkup = 1,          // & < > "
  kControl = 2,         // below the blank, and DEL
  kHigh = 4,            // 80h and up: a letter, or in UTF-8 a character to spell out
  kMisleading = 8,      // changes where a link leads: the blank % # ? :
  kUnixBackslash = 16,  // an ordinary name byte on Unix, a separator to a browser
};

constexpr uint8_t KindOf(unsigned c) {
  return c == '&' || c == '<' || c == '>' || c == '"'               ? kMarkup
         : c < 0x20 || c == 0x7F                                    ? kControl
         : c >= 0x80                                                ? kHigh
         : c == ' ' || c == '%' || c == '#' || c == '?' || c == ':' ? kMisleading
         : c == '\\'                                                ? kUnixBackslash
                                                                    : 0;
}

struct ByteKinds {
  uint8_t of[256];
};

constexpr ByteKinds MakeByteKinds() {
  ByteKinds kinds{};
  for (unsigned c = 0; c < 256; ++c) kinds.of[c] = KindOf(c);
  return kinds;
}

// Constant data, built when compiled: the DOS and Windows builds run no initialisers.
constexpr ByteKinds kByteKinds = MakeByteKinds();

bool IsControl(unsigned char c) {
  return (kByteKinds.of[c] & kControl) != 0;
}

// The entity of a markup character (the writers ask for no other), with its size.
Text MarkupEntity(char c) {
  switch (c) {
    case '&':
      return Text{"&amp;", 5};
    case '<':
      return Text{"&lt;", 4};
    case '>':
      return Text{"&gt;", 4};
    default:
      return Text{"&quot;", 6};
  }
}

void SetReference(Replacement& r, uint32_t code, size_t size) {
  DigitText digits = DigitTextOf(code, false);
  Text shown = TextOf(digits);
  size_t n = 0;
  r.scratch[n++] = '&';
  r.scratch[n++] = '#';
  CopyBytes(r.scratch + n, shown.data, shown.size);
  n += shown.size;
  r.scratch[n++] = ';';
  r.out = Text{r.scratch, n};
  r.size = size;
}

void SetPercent(Replacement& r, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  r.scratch[0] = '%';
  r.scratch[1] = kHex[c >> 4];
  r.scratch[2] = kHex[c & 15];
  r.out = Text{r.scratch, 3};
  r.size = 1;
}

// Only for the bytes of a kind the text writer looks at.
void ReplaceForText(Text text, size_t at, const Charset& charset, Replacement& r) {
  r.size = 0;
  unsigned char c = static_cast<unsigned char>(text.data[at]);
  int letter = kByteKinds.of[c] & kHigh ? LetterAt(text, at, charset) : -1;
  if (kByteKinds.of[c] & kMarkup) {
    r.out = MarkupEntity(static_cast<char>(c));
    r.size = 1;
  } else if (letter >= 0) {
    r.out = TextOf(kLetterEntities[letter]);
    r.size = TextOf(charset.letters[letter]).size;
  } else if (charset.is_utf8 && IsControl(c)) {
    SetReference(r, c, 1);
  } else if (charset.is_utf8 && c >= 0x80) {
    size_t size = 0;
    uint32_t code = DecodeUtf8(text, at, size);
    if (size == 0)
      SetReference(r, c, 1);  // not UTF-8: the byte as Latin-1
    else
      SetReference(r, code, size);
  }
}

void ReplaceForTag(Text text, size_t at, const Charset&, Replacement& r) {
  r.out = MarkupEntity(text.data[at]);
  r.size = 1;
}

void ReplaceForLink(Text text, size_t at, const Charset& charset, Replacement& r) {
  unsigned char c = static_cast<unsigned char>(text.data[at]);
  // A ':' in a link's first segment would make a browser read it as a scheme.
  bool changes_target = (kByteKinds.of[c] & (kMisleading | kControl)) != 0;
  bool unix_byte = charset.is_utf8 && (c == '\\' || c >= 0x80);
  if (changes_target || unix_byte) {
    SetPercent(r, c);
    return;
  }
  ReplaceForText(text, at, charset, r);
}

// The kinds of byte each writer looks at; all others it copies as they are.
uint8_t TextKinds(const Charset& charset) {
  return kMarkup | kHigh | (charset.is_utf8 ? kControl : 0);
}

uint8_t LinkKinds(const Charset& charset) {
  return kMarkup | kHigh | kControl | kMisleading | (charset.is_utf8 ? kUnixBackslash : 0);
}

using Replace = void (*)(Text, size_t, const Charset&, Replacement&);

// Writes the places of the text from `at` on, `places` of them, to `out`, which has room
// for the widest replacement of each; only the bytes of the writer's kinds are looked at
// more closely. Gives the number of bytes written; `at` moves past what they stand for.
template <Replace kReplace>
size_t Encode(Text text, const Charset& charset, uint8_t kinds, size_t& at, size_t places,
              char* out) {
  Replacement r;
  const char* from = text.data + at;
  const char* const stop = from + places;
  char* end = out;
  while (from < stop) {
    char c = *from;
    *end = c;  // most bytes stand for themselves: stored before they are looked at
    if (kByteKinds.of[static_cast<unsigned char>(c)] & kinds) {
      kReplace(text, static_cast<size_t>(from - text.data), charset, r);
      if (r.size != 0) {
        for (size_t i = 0; i < r.out.size; ++i) *end++ = r.out.data[i];
        from += r.size;
        continue;
      }
    }
    ++end;
    ++from;
  }
  at = static_cast<size_t>(from - text.data);
  return static_cast<size_t>(end - out);
}

// One pass over the text, straight into the document's buffer; through a small array of
// its own where less room is left than a replacement may take, so that the buffer still
// goes out full.
template <Replace kReplace>
void PutReplaced(Text text, const Charset& charset, uint8_t kinds) {
  for (size_t at = 0; at < text.size;) {
    Room room = FreeRoom();
    size_t places = room.size / kWidestReplacement;
    if (places > 0) {
      if (places > text.size - at) places = text.size - at;
      TakeRoom(Encode<kReplace>(text, charset, kinds, at, places, room.at));
    } else {
      char stage[kWidestReplacement];
      PutBytes(Text{stage, Encode<kReplace>(text, charset, kinds, at, 1, stage)});
    }
  }
}

}  // namespace

void PutText(Text text, const Charset& charset) {
  PutReplaced<ReplaceForText>(text, charset, TextKinds(charset));
}

void PutLink(Text path, const Charset& charset) {
  PutReplaced<ReplaceForLink>(path, charset, LinkKinds(charset));
}

void PutTagField(Text field) {
  PutReplaced<ReplaceForTag>(field, kUtf8, kMarkup);
}
