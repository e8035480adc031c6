#include "field_check.h"

#include "text/utf8.h"

const char* FieldFault(const TagText& text) {
  if (text.chars > kTagFieldChars) return "a field longer than 200 characters";
  size_t chars = 0;
  Text bytes{text.bytes, text.size};
  for (size_t at = 0; at < text.size; ++chars) {
    unsigned char c = static_cast<unsigned char>(text.bytes[at]);
    if (c == 0) return "a NUL in a field";
    size_t length = 1;
    if (c >= 0x80) DecodeUtf8(bytes, at, length);
    if (length == 0) return "a field that is not UTF-8";
    at += length;
  }
  if (chars != text.chars) return "a field's characters miscounted";
  if (text.size > 0 && text.bytes[text.size - 1] == ' ') return "a trailing blank";
  return nullptr;
}
