#include "entry_check.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sys/system.h"

namespace {

using sys::fuzzed::Case;
using Units = std::vector<uint32_t>;  // code points for UTF-8 names, else bytes

[[noreturn]] void Fault(const char* what, const std::string& document, size_t at) {
  std::fprintf(stderr, "entry fault: %s at byte %zu of the document:\n%s\n", what, at,
               document.c_str());
  std::abort();
}

// The seven letters the page writes as named entities, in the order of Charset::letters.
struct NamedLetter {
  const char* name;
  uint32_t code;
};
const NamedLetter kLetters[] = {{"uuml", 0xFC}, {"ouml", 0xF6}, {"auml", 0xE4}, {"Uuml", 0xDC},
                                {"Ouml", 0xD6}, {"Auml", 0xC4}, {"szlig", 0xDF}};
const NamedLetter kMarkup[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}};

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// The length of the well-formed UTF-8 sequence at text[at] (the table of the Unicode
// standard, chapter 3), or 0.
size_t Utf8Length(const std::string& text, size_t at) {
  auto byte = [&](size_t i) { return at + i < text.size() ? (unsigned char)text[at + i] : 0u; };
  auto tail = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return byte(i) >= lo && byte(i) <= hi;
  };
  unsigned lead = byte(0);
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
  if (lead == 0xE0) return tail(1, 0xA0) && tail(2) ? 3 : 0;
  if (lead == 0xED) return tail(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
  if (lead >= 0xE1 && lead <= 0xEF) return tail(1) && tail(2) ? 3 : 0;
  if (lead == 0xF0) return tail(1, 0x90) && tail(2) && tail(3) ? 4 : 0;
  if (lead == 0xF4) return tail(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
  if (lead >= 0xF1 && lead <= 0xF3) return tail(1) && tail(2) && tail(3) ? 4 : 0;
  return 0;
}

// What a reader of the page should see of a name: in a UTF-8 set its characters, a
// byte that is no part of one as the Latin-1 character; else its bytes.
Units ShownUnits(const std::string& name, const Charset& names) {
  Units units;
  for (size_t at = 0; at < name.size();) {
    size_t length = names.is_utf8 ? Utf8Length(name, at) : 0;
    if (length == 0) {
      units.push_back((unsigned char)name[at++]);
      continue;
    }
    uint32_t code = (unsigned char)name[at] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) code = code << 6 | ((unsigned char)name[at + i] & 0x3F);
    units.push_back(code);
    at += length;
  }
  return units;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | code >> 6);
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | code >> 12);
    out += char(0x80 | (code >> 6 & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | code >> 18);
    out += char(0x80 | (code >> 12 & 0x3F));
    out += char(0x80 | (code >> 6 & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

// The document, read from the front; every mismatch is a fault.
class Reader {
 public:
  Reader(const std::string& document, const Charset& names) : doc_(document), names_(names) {}

  void Expect(const std::string& literal, const char* what) {
    if (doc_.compare(at_, literal.size(), literal) != 0) Fail(what);
    at_ += literal.size();
  }
  void ExpectEnd() {
    if (at_ != doc_.size()) Fail("bytes after the entry");
  }
  // The bytes up to (not including) the next `end`.
  std::string Until(char end, const char* what) {
    size_t found = doc_.find(end, at_);
    if (found == std::string::npos) Fail(what);
    return doc_.substr(at_, found - at_);
  }
  // The units a browser reads from `part` (which starts here): entities resolved, raw
  // bytes as they are. Only the entities the page writes are accepted.
  Units Decode(const std::string& part) {
    Units units;
    for (size_t i = 0; i < part.size(); ++i) {
      unsigned char c = part[i];
      if (c == '<' || c == '>' || c == '"') Fail("a markup character in text", i);
      if (names_.is_utf8 && (c >= 0x80 || IsControl(c))) {
        Fail("a raw byte that needs a reference", i);
      }
      if (c != '&') {
        units.push_back(c);
        continue;
      }
      size_t semicolon = part.find(';', i);
      if (semicolon == std::string::npos) Fail("'&' that starts no entity", i);
      Entity(part.substr(i + 1, semicolon - i - 1), units, i);
      i = semicolon;
    }
    at_ += part.size();
    return units;
  }

  [[noreturn]] void Fail(const char* what, size_t offset = 0) { Fault(what, doc_, at_ + offset); }

 private:
  void Entity(const std::string& name, Units& units, size_t offset) {
    for (const NamedLetter& markup : kMarkup) {
      if (name == markup.name) return units.push_back(markup.code);
    }
    for (size_t letter = 0; letter < kLetterCount; ++letter) {
      if (name != kLetters[letter].name) continue;
      if (names_.is_utf8) return units.push_back(kLetters[letter].code);
      for (const char* b = names_.letters[letter]; *b != 0; ++b) units.push_back((unsigned char)*b);
      return;
    }
    bool numeric = names_.is_utf8 && name.size() >= 2 && name.size() <= 8 && name[0] == '#' &&
                   name.find_first_not_of("0123456789", 1) == std::string::npos;
    if (!numeric) Fail("an entity the page does not use", offset);
    uint32_t code = std::stoul(name.substr(1));
    if (code > 0x10FFFF) Fail("a reference beyond Unicode", offset);
    units.push_back(code);
  }

  const std::string& doc_;
  const Charset& names_;
  size_t at_ = 0;
};

// The path the link must lead to: whatever is left after the link base dropped its part.
std::string LinkedPath(const Case& file) {
  std::string path = file.folder + sys::kPathSeparator + file.name;
  return path.substr(file.link_skip < path.size() ? file.link_skip : path.size());
}

// The bytes a browser asks for: the attribute's units as bytes, then the escapes undone.
// A byte that would end the attribute or the tag, or change the target, is a fault.
void CheckLink(Reader& reader, const std::string& href, const Case& file, const Charset& names) {
  for (size_t i = 0; i < href.size(); ++i) {
    unsigned char c = href[i];
    bool ends_or_moves = c == ' ' || IsControl(c) || c == '#' || c == '?';
    bool unix_special = names.is_utf8 && c == '\\';
    if (ends_or_moves || unix_special) reader.Fail("a byte in the link that changes it", i);
  }
  std::string bytes;
  for (uint32_t unit : reader.Decode(href)) {
    if (names.is_utf8)
      AppendUtf8(bytes, unit);
    else
      bytes += char(unit);
  }
  std::string target;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '%') {
      target += bytes[i];
      continue;
    }
    std::string hex = bytes.substr(i + 1, 2);
    if (hex.size() != 2 || hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
      reader.Fail("a '%' in the link that is no escape");
    }
    target += char(std::stoul(hex, nullptr, 16));
    i += 2;
  }
  if (target != LinkedPath(file)) reader.Fail("a link that leads elsewhere");
}

// A number of kB as the page writes it: points between groups of three digits.
std::string GroupedKilobytes(uint64_t size) {
  std::string digits = std::to_string(size / 1024);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ".");
  return digits;
}

bool EndsInMp3(const std::string& name) {
  if (name.size() < 3) return false;
  std::string tail = name.substr(name.size() - 3);
  return (tail[0] | 0x20) == 'm' && (tail[1] | 0x20) == 'p' && tail[2] == '3';
}

bool ShowsTag(const Case& file) {
  return file.opens && file.size >= sys::fuzzed::kTrailerSize && EndsInMp3(file.name) &&
         file.trailer[0] == 'T' && file.trailer[1] == 'A' && file.trailer[2] == 'G';
}

// A tag field as the page shows it: every byte as stored, the markup characters escaped.
std::string Field(const Case& file, size_t offset) {
  std::string shown;
  for (size_t i = offset; i < offset + 30; ++i) {
    char c = file.trailer[i];
    if (c == '&')
      shown += "&amp;";
    else if (c == '<')
      shown += "&lt;";
    else if (c == '>')
      shown += "&gt;";
    else if (c == '"')
      shown += "&quot;";
    else
      shown += c;
  }
  return shown;
}

bool IsListed(const Case& file) {
  if (file.name == "." || file.name == "..") return false;
  // The file's path and the NUL after it must fit; a longer one is left out, never cut.
  return file.folder.size() + 1 + file.name.size() + 1 <= sys::kPathCapacity;
}

}  // namespace

void CheckDocument(const Case& file, const Charset& names, const std::string& document) {
  Reader reader(document, names);
  if (!IsListed(file)) return reader.ExpectEnd();
  reader.Expect("<LI><A HREF=\"", "the start of the list item");
  CheckLink(reader, reader.Until('"', "the link's closing quote"), file, names);
  reader.Expect("\"><FONT SIZE=\"2\">", "the end of the link's tag");
  Units shown = reader.Decode(reader.Until('<', "the end of the link text"));
  if (shown != ShownUnits(file.name, names)) reader.Fail("link text that is not the name");
  reader.Expect("</FONT></A>\r\n", "the end of the link");
  uint64_t size = file.opens ? file.size : 0;
  reader.Expect("<FONT SIZE=\"1\">(" + GroupedKilobytes(size) + " kB)\r\n", "the size line");
  if (ShowsTag(file)) {
    reader.Expect("<BR>\r\n", "the break before the tag");
    reader.Expect(Field(file, 33) + " - " + Field(file, 3) + "<BR>\r\n", "artist and title");
    reader.Expect(Field(file, 63) + "\r\n", "the album");
  }
  reader.Expect("</FONT>\r\n</LI>\r\n", "the end of the list item");
  reader.ExpectEnd();
}
