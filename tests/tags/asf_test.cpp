// The tags of an ASF file: the reader over hand-made headers, each edge of the format in one
// table, its bounds, and the reads it costs.
#include <gtest/gtest.h>

#include "tag_harness.h"

namespace {

using namespace tag_harness;

// Each character gets a zero high byte, so this holds for ASCII only. Utf16("Wo") is 6 bytes, the
// last two its NUL; without `nul` it is 4.
Bytes Utf16(const Bytes& ascii, bool nul = true) {
  Bytes out;
  // The braces make a string of two characters; parentheses would take c as a count.
  for (char c : ascii) out += Bytes{c, '\0'};
  return nul ? out + Bytes(2, '\0') : out;
}

// The length is given with each GUID because several hold zero bytes, at which a plain literal
// would end.
const Bytes kHeaderGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const Bytes kContentGuid("\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const Bytes kExtendedGuid("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);
const Bytes kExtensionGuid("\xB5\x03\xBF\x5F\x2E\xA9\xCF\x11\x8E\xE3\x00\xC0\x0C\x20\x53\x65", 16);
const Bytes kMetadataGuid("\xEA\xCB\xF8\xC5\xAF\x5B\x77\x48\x84\x67\xAA\x8C\x44\xFA\x4C\xCA", 16);
const Bytes kLibraryGuid("\x94\x1C\x23\x44\x98\x94\xD1\x49\xA1\x41\x1D\x13\x4E\x45\x70\x54", 16);
const Bytes kOtherGuid(16, '\x42');

// An object's size counts its own GUID and size field, 16 + 8 = 24 bytes: a body of 300 gives 324.
// A size below 24 can't be stepped over, which one case below relies on.
Bytes Object(const Bytes& guid, const Bytes& body) {
  return guid + LittleEndian(24 + body.size(), 8) + body;
}

// The header object of `objects`, then the data object's start.
Bytes Asf(const std::vector<Bytes>& objects) {
  Bytes body;
  for (const Bytes& object : objects) body += object;
  // The header object's fixed part is 30 bytes: GUID 16, size 8, count 4, and two reserved bytes.
  // Its size ends before the data object, which is not among the objects counted.
  return kHeaderGuid + LittleEndian(30 + body.size(), 8) + LittleEndian(objects.size(), 4) +
         "\1\2" + body + Object(kOtherGuid, Bytes(5000, '\x55'));
}

Bytes Content(const Bytes& title, const Bytes& author, const Bytes& copyright = "") {
  Bytes t = title.empty() ? "" : Utf16(title), a = author.empty() ? "" : Utf16(author);
  Bytes c = Utf16(copyright);
  return Object(kContentGuid, LittleEndian(t.size(), 2) + LittleEndian(a.size(), 2) +
                                  LittleEndian(c.size(), 2) + LittleEndian(0, 2) +
                                  LittleEndian(0, 2) + t + a + c);
}

struct Attribute {
  Bytes name;
  Bytes value;
  // Type 0 is UTF-16 text, 1 is bytes, 3 a 32-bit number.
  uint16_t type = 0;
};

// Here the name stands between its length and the value's type, and the value's length has 2
// bytes, so a value must stay below 65536 bytes.
Bytes Extended(const std::vector<Attribute>& attributes) {
  Bytes body = LittleEndian(attributes.size(), 2);
  for (const Attribute& a : attributes) {
    Bytes name = Utf16(a.name);
    body += LittleEndian(name.size(), 2) + name + LittleEndian(a.type, 2) +
            LittleEndian(a.value.size(), 2) + a.value;
  }
  return Object(kExtendedGuid, body);
}

// Unlike in Extended(), both lengths come before the name, and the value's length has 4 bytes. The
// two leading zeros are the language index and the stream number, 0 being the whole file.
Bytes Metadata(const Bytes& guid, const std::vector<Attribute>& attributes) {
  Bytes body = LittleEndian(attributes.size(), 2);
  for (const Attribute& a : attributes) {
    Bytes name = Utf16(a.name);
    body += LittleEndian(0, 2) + LittleEndian(0, 2) + LittleEndian(name.size(), 2) +
            LittleEndian(a.type, 2) + LittleEndian(a.value.size(), 4) + name + a.value;
  }
  return Object(guid, body);
}

// The 4-byte size counts the nested objects alone, not the 22 bytes before them. The first 16
// bytes are filler, so the reader must not insist on a certain GUID there.
Bytes Extension(const std::vector<Bytes>& objects) {
  Bytes body;
  for (const Bytes& object : objects) body += object;
  return Object(kExtensionGuid,
                Bytes(16, '\x11') + Bytes("\6\0", 2) + LittleEndian(body.size(), 4) + body);
}

const Fields kNone = {"", "", ""};

TEST(AsfReader, ReadsEachEdgeOfTheFormatAsFarAsItIsSound) {
  // Values join by the kind of object: content, extended, metadata, library. The case with "Vier"
  // stores them nearly backwards to show that place in the file does not matter. The surrogates
  // D834 DD1E make U+1D11E, F0 9D 84 9E in UTF-8. The value cut at its object's end claims 400
  // bytes where 6 are left; the 12 before it is the name's length, "Title" and its NUL at two
  // bytes each.
  const std::vector<Expected> cases = {
      {"Author and Title, WM/AlbumTitle",
       Asf({Content("Was", "Wer"), Extended({{"WM/AlbumTitle", Utf16("Wo")}})}),
       {"Wer", "Was", "Wo"},
       false,
       1},
      {"other objects and attributes passed over, a cover among them",
       Asf({Object(kOtherGuid, Bytes(300, 'x')), Content("", "Wer", "(c)"),
            Extended({{"WM/Picture", Bytes(3000, 'j'), 1},
                      {"WM/Year", Utf16("2001")},
                      {"WM/AlbumTitle", Utf16("Wo")}})}),
       {"Wer", "", "Wo"}},
      {"every value of a name, joined in their order",
       Asf({Content("Was", "Eins"), Extended({{"Author", Utf16("Zwei")}, {"Title", Utf16("")}})}),
       {"Eins / Zwei", "Was", ""}},
      {"values joined by the order of their objects' kinds, wherever each object lies",
       Asf({Extension({Metadata(kLibraryGuid, {{"Author", Utf16("Vier")}}),
                       Metadata(kMetadataGuid, {{"Author", Utf16("Drei")}})}),
            Extended({{"Author", Utf16("Zwei")}, {"Author", Utf16("Zwei b")}}),
            Content("", "Eins")}),
       {"Eins / Zwei / Zwei b / Drei / Vier", "", ""}},
      {"WM/AlbumArtist stands in for a missing Author",
       Asf({Extended({{"WM/AlbumArtist", Utf16("Band")}, {"WM/AlbumTitle", Utf16("Wo")}})}),
       {"Band", "", "Wo"}},
      {"an Author's replaces the album artist's",
       Asf({Extended({{"WM/AlbumArtist", Utf16("Band")},
                      {"Author", Utf16("Wer")},
                      {"WM/AlbumArtist", Utf16("Band")}})}),
       {"Wer", "", ""}},
      {"a name longer than any wanted passed over, however long",
       Asf({Extended({{Bytes(3000, 'N'), Utf16("x")}, {"Title", Utf16("Was")}})}),
       {"", "Was", ""}},
      {"names are whole, their case kept, values of other types passed over",
       Asf({Extended({{"author", Utf16("x")},
                      {"WM/AlbumTitles", Utf16("x")},
                      {"WM/AlbumTitle", "\1\0\0\0", 3},
                      {"Title", Utf16("Was")}})}),
       {"", "Was", ""}},
      {"the Header Extension's Metadata and Metadata Library objects",
       Asf({Extension({Metadata(kMetadataGuid, {{"WM/AlbumTitle", Utf16("Wo")}}),
                       Metadata(kLibraryGuid,
                                {{"WM/Picture", Bytes(3000, 'j'), 1}, {"Author", Utf16("Wer")}})}),
            Content("Was", "")}),
       {"Wer", "Was", "Wo"}},
      {"UTF-16 with a character beyond the BMP, an odd byte as U+FFFD",
       Asf({Content("", ""), Extended({{"Title", Bytes("\x34\xD8\x1E\xDD", 4)},
                                       {"WM/AlbumTitle", Bytes("a\0b", 3)}})}),
       {"", "\xf0\x9d\x84\x9e", "a\xef\xbf\xbd"}},
      {"a value past its object's end is cut there",
       Asf({Object(kExtendedGuid, LittleEndian(1, 2) + LittleEndian(12, 2) + Utf16("Title") +
                                      LittleEndian(0, 2) + LittleEndian(400, 2) +
                                      Utf16("Was", false))}),
       {"", "Was", ""}},
      {"no object where its size is too small for one",
       Asf({kOtherGuid + LittleEndian(0, 8), Content("Was", "Wer")}), kNone},
      {"not an ASF file", Bytes(16, '\0') + Asf({Content("Was", "Wer")}).substr(16), kNone},
  };
  ExpectReadings(TagFormat::kAsf, cases);
}

TEST(AsfReader, StopsAtItsBounds) {
  // Objects of no interest count towards the bound too; Content comes last, so its fields show
  // that the reader got that far.
  std::vector<Bytes> objects(kAsfMostObjects - 1, Object(kOtherGuid, ""));
  objects.push_back(Content("Was", "Wer"));
  ExpectReadings(TagFormat::kAsf,
                 {{"as many objects as it follows", Asf(objects), {"Wer", "Was", ""}}});
  // One more in front pushes Content just past the bound: its fields are lost and the reading is
  // marked as stopped.
  objects.insert(objects.begin(), Object(kOtherGuid, ""));
  ExpectReadings(TagFormat::kAsf, {{"one more", Asf(objects), kNone, true}});
  // The same two steps for attributes, all within one object, with the wanted Title last.
  std::vector<Attribute> many(kAsfMostAttributes - 1, Attribute{"WM/Year", Utf16("1")});
  many.push_back({"Title", Utf16("Was")});
  ExpectReadings(TagFormat::kAsf,
                 {{"as many attributes as it follows", Asf({Extended(many)}), {"", "Was", ""}}});
  many.insert(many.begin(), Attribute{"WM/Year", Utf16("1")});
  ExpectReadings(TagFormat::kAsf, {{"one more", Asf({Extended(many)}), kNone, true}});
}

TEST(AsfReader, GivesWholeFieldsAtEveryLength) {
  // The three fields come from two objects, so a file that ends between them can still give artist
  // and title without the album.
  ExpectWholeFieldsAtEveryLength(
      TagFormat::kAsf, Asf({Content("Was", "Wer"), Extended({{"WM/AlbumTitle", Utf16("Wo")}})}));
}

}  // namespace
