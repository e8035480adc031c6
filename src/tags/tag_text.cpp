#include "tags/tag_text.h"

#include "text/utf8.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

void Append(TagText& out, uint32_t code) {
  if (out.chars == kTagFieldChars) return;
  char* at = out.bytes + out.size;
  if (code < 0x80) {
    at[0] = static_cast<char>(code);
    out.size += 1;
  } else if (code < 0x800) {
    at[0] = static_cast<char>(0xC0 | code >> 6);
    at[1] = static_cast<char>(0x80 | (code & 0x3F));
    out.size += 2;
  } else if (code < 0x10000) {
    at[0] = static_cast<char>(0xE0 | code >> 12);
    at[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    at[2] = static_cast<char>(0x80 | (code & 0x3F));
    out.size += 3;
  } else {
    at[0] = static_cast<char>(0xF0 | code >> 18);
    at[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
    at[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    at[3] = static_cast<char>(0x80 | (code & 0x3F));
    out.size += 4;
  }
  ++out.chars;
}

void AppendAscii(TagText& out, const char* ascii) {
  while (*ascii != 0) Append(out, static_cast<unsigned char>(*ascii++));
}

void TrimBlanks(TagText& out) {
  while (out.size > 0 && out.bytes[out.size - 1] == ' ') {
    --out.size;
    --out.chars;
  }
}

// Each decoder takes the text of one value up to its NUL and gives the bytes it used, the
// NUL included.
size_t DecodeLatin1(const uint8_t* bytes, size_t size, TagText& out) {
  size_t at = 0;
  while (at < size && bytes[at] != 0) Append(out, bytes[at++]);
  return at < size ? at + 1 : at;
}

size_t DecodeUtf8Value(const uint8_t* bytes, size_t size, TagText& out) {
  Text text{reinterpret_cast<const char*>(bytes), size};
  size_t at = 0;
  while (at < size && bytes[at] != 0) {
    size_t length = 0;
    uint32_t code = bytes[at] < 0x80 ? bytes[at] : DecodeUtf8(text, at, length);
    if (bytes[at] < 0x80) {
      length = 1;
    } else if (length == 0) {
      code = kReplacement;  // one for each byte that starts no character
      length = 1;
    }
    Append(out, code);
    at += length;
  }
  return at < size ? at + 1 : at;
}

// UTF-16 in the byte order given, or the one its byte order mark names, which then holds
// for the values after it too: a frame's values share one byte order.
size_t DecodeUtf16(const uint8_t* bytes, size_t size, bool& big_endian, TagText& out) {
  size_t at = 0;
  auto unit = [&](size_t i) -> uint32_t {
    return big_endian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
  };
  if (size >= 2 && (unit(0) == 0xFFFE || unit(0) == 0xFEFF)) {
    big_endian = (bytes[0] == 0xFE);
    at = 2;
  }
  while (at + 1 < size) {
    uint32_t code = unit(at);
    at += 2;
    if (code == 0) return at;
    if (code >= 0xD800 && code < 0xDC00 && at + 1 < size && unit(at) >= 0xDC00 &&
        unit(at) < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(at) - 0xDC00);
      at += 2;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = kReplacement;  // half a pair
    }
    Append(out, code);
  }
  if (at < size) Append(out, kReplacement);  // an odd byte at the end
  return size;
}

// `big_endian`: the byte order of UTF-16 where a value has no byte order mark, as the
// values before it left it.
size_t DecodeValue(const uint8_t* bytes, size_t size, TagEncoding encoding, bool& big_endian,
                   TagText& out) {
  switch (encoding) {
    case TagEncoding::kLatin1:
      return DecodeLatin1(bytes, size, out);
    case TagEncoding::kUtf8:
      return DecodeUtf8Value(bytes, size, out);
    case TagEncoding::kUtf16Be:
    case TagEncoding::kUtf16:
      return DecodeUtf16(bytes, size, big_endian, out);
  }
  return size;
}

// Well-formed UTF-8 with at least one character beyond ASCII.
bool IsUtf8BeyondAscii(const char* bytes, size_t size) {
  Text text{bytes, size};
  bool beyond = false;
  for (size_t at = 0; at < size;) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    size_t length = 0;
    DecodeUtf8(text, at, length);
    if (length == 0) return false;
    beyond = true;
    at += length;
  }
  return beyond;
}

// Of the bytes at the end of `bytes`, how many begin a character that the end cuts short:
// a lead byte and what follows it, as far as they could still be the start of a
// well-formed character. A trailer's field is filled to its last byte where a tagger cut a
// longer text at 30 bytes, often inside a character.
size_t CutCharacterAtEnd(const char* bytes, size_t size) {
  for (size_t cut = 1; cut <= 3 && cut <= size; ++cut) {
    unsigned char lead = static_cast<unsigned char>(bytes[size - cut]);
    if ((lead & 0xC0) == 0x80) continue;  // a continuation byte: its lead lies before
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length <= cut) return 0;
    // The smallest and the largest continuation bytes make every start whole that any do.
    static const char kFills[] = {'\x80', '\xBF'};
    for (char fill : kFills) {
      char whole[4] = {fill, fill, fill, fill};
      for (size_t i = 0; i < cut; ++i) whole[i] = bytes[size - cut + i];
      size_t decoded = 0;
      DecodeUtf8(Text{whole, length}, 0, decoded);
      if (decoded == length) return cut;
    }
    return 0;
  }
  return 0;
}

// One more value of a field, trimmed, after those before it and " / "; an empty one is left
// out. The cut may fall within the " / ", whose blank then goes too.
void Join(TagText& value, TagText& out) {
  TrimBlanks(value);
  if (value.size > 0 && out.size > 0) AppendAscii(out, " / ");
  for (size_t i = 0; i < value.size;) {  // again through Append, for the bound
    size_t length = 1;
    uint32_t code = static_cast<unsigned char>(value.bytes[i]);
    if (code >= 0x80) code = DecodeUtf8(Text{value.bytes, value.size}, i, length);
    Append(out, code);
    i += length;
  }
  TrimBlanks(out);
}

}  // namespace

int FieldNamed(const uint8_t* key, size_t size) {
  static const char* const kNames[kTagFieldCount] = {"artist", "title", "album"};
  for (int field = 0; field < kTagFieldCount; ++field) {
    const char* wanted = kNames[field];
    size_t i = 0;
    while (i < size && wanted[i] != 0) {
      uint8_t c = key[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + ('a' - 'A'));
      if (c != static_cast<uint8_t>(wanted[i])) break;
      ++i;
    }
    if (i == size && wanted[i] == 0) return field;
  }
  return -1;
}

void DecodeTrailerField(const char* field, size_t size, TagText& out) {
  out.size = out.chars = 0;
  size_t used = 0;
  while (used < size && field[used] != 0) ++used;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(field);
  size_t whole = used == size ? used - CutCharacterAtEnd(field, used) : used;
  if (IsUtf8BeyondAscii(field, whole)) {
    DecodeUtf8Value(bytes, whole, out);
  } else {
    DecodeLatin1(bytes, used, out);
  }
  TrimBlanks(out);
}

void AppendTextFrame(const uint8_t* body, size_t size, bool several, TagText& out) {
  if (size == 0 || body[0] > static_cast<uint8_t>(TagEncoding::kUtf8)) return;
  TagEncoding encoding = static_cast<TagEncoding>(body[0]);
  // UTF-16 whose first value has no byte order mark: little-endian, as Windows writes it.
  bool big_endian = encoding == TagEncoding::kUtf16Be;
  for (size_t at = 1; at < size;) {
    TagText value;
    value.size = value.chars = 0;
    at += DecodeValue(body + at, size - at, encoding, big_endian, value);
    Join(value, out);
    if (!several) break;
  }
}

void AppendUtf8Text(const uint8_t* bytes, size_t size, TagText& out) {
  TagText value;
  value.size = value.chars = 0;
  DecodeUtf8Value(bytes, size, value);
  Join(value, out);
}
