#include "index/markup.h"

#include "index/index_file.h"
#include "text/str255.h"
#include "text/utf8.h"

namespace {

// What one place of the text becomes: `size` source bytes replaced by `out`, or
// nothing (size 0) when the byte stands for itself.
struct Replacement {
  Text out;
  size_t size;
  char scratch[12];
};

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

const char* MarkupEntity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return nullptr;
  }
}

void SetReference(Replacement& r, uint32_t code, size_t size) {
  Str255 digits = DecimalDigits(code);
  size_t n = 0;
  r.scratch[n++] = '&';
  r.scratch[n++] = '#';
  for (size_t i = 0; i < digits.length; ++i) r.scratch[n++] = digits.chars[i];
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

void ReplaceForText(Text text, size_t at, const Charset& charset, Replacement& r) {
  r.size = 0;
  unsigned char c = static_cast<unsigned char>(text.data[at]);
  int letter = LetterAt(text, at, charset);
  if (letter >= 0) {
    r.out = TextOf(kLetterEntities[letter]);
    r.size = TextOf(charset.letters[letter]).size;
  } else if (const char* entity = MarkupEntity(static_cast<char>(c))) {
    r.out = TextOf(entity);
    r.size = 1;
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
  r.size = 0;
  if (const char* entity = MarkupEntity(text.data[at])) {
    r.out = TextOf(entity);
    r.size = 1;
  }
}

void ReplaceForLink(Text text, size_t at, const Charset& charset, Replacement& r) {
  unsigned char c = static_cast<unsigned char>(text.data[at]);
  // A ':' in a link's first segment would make a browser read it as a scheme.
  bool changes_target = c == ' ' || c == '%' || c == '#' || c == '?' || c == ':' || IsControl(c);
  bool unix_byte = charset.is_utf8 && (c == '\\' || c >= 0x80);
  if (changes_target || unix_byte) {
    SetPercent(r, c);
    return;
  }
  ReplaceForText(text, at, charset, r);
}

// Printable ASCII that no writer changes: most bytes of most names, passed over quickly.
bool IsPlainEverywhere(unsigned char c) {
  if (c <= ' ' || c >= 0x7F) return false;
  switch (c) {
    case '&':
    case '<':
    case '>':
    case '"':
    case '%':
    case '#':
    case '?':
    case ':':
    case '\\':
      return false;
    default:
      return true;
  }
}

void PutReplaced(Text text, const Charset& charset,
                 void (*replace)(Text, size_t, const Charset&, Replacement&)) {
  Replacement r;
  size_t plain_from = 0;
  for (size_t at = 0; at < text.size;) {
    if (IsPlainEverywhere(static_cast<unsigned char>(text.data[at]))) {
      ++at;
      continue;
    }
    replace(text, at, charset, r);
    if (r.size == 0) {
      ++at;
      continue;
    }
    PutBytes(Text{text.data + plain_from, at - plain_from});
    PutBytes(r.out);
    at += r.size;
    plain_from = at;
  }
  PutBytes(Text{text.data + plain_from, text.size - plain_from});
}

}  // namespace

void PutText(Text text, const Charset& charset) {
  PutReplaced(text, charset, ReplaceForText);
}

void PutLink(Text path, const Charset& charset) {
  PutReplaced(path, charset, ReplaceForLink);
}

void PutTagField(Text field) {
  PutReplaced(field, kUtf8, ReplaceForTag);
}
