// The APEv2 tag of WavPack, Monkey's Audio, Musepack, OptimFROG and TAK files: the reader
// over hand-made files, each edge of the format in one table, its bound, and the reads it
// costs.
#include <gtest/gtest.h>

#include "tag_harness.h"

namespace {

using namespace tag_harness;

// Bits 1 and 2 of an item's flags hold the kind of its value: 0 is text, 1 binary, 2 a link, which
// the table below writes as `2 << 1`.
constexpr uint32_t kBinary = 1 << 1;

// The size counts the value alone, not the key or the NUL that ends it: Item("Artist", "Wer") says
// 3 and takes 4 + 4 + 6 + 1 + 3 = 18 bytes.
Bytes Item(const Bytes& key, const Bytes& value, uint32_t flags = 0) {
  return LittleEndian32(static_cast<uint32_t>(value.size())) + LittleEndian32(flags) + key + '\0' +
         value;
}

// The items, then the footer; `count` items where it says otherwise.
Bytes Ape(const std::vector<Bytes>& items, int64_t count = -1) {
  Bytes body;
  for (const Bytes& item : items) body += item;
  // A negative count stands for the true number, which leaves 0 free to be given as a false one.
  uint32_t n = count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(items.size());
  // The size field counts the items and this footer of 32 bytes: those of kAll take 18 + 17 + 16 =
  // 51, so it says 83, and 83 bytes back from the footer's end lies the first item.
  return body + "APETAGEX" + LittleEndian32(2000) +
         LittleEndian32(static_cast<uint32_t>(body.size() + 32)) + LittleEndian32(n) +
         LittleEndian32(0) + Bytes(8, '\0');
}

const Bytes kSound(5000, '\x55');  // the first read, and the end's, hold none of it
const Bytes kWavPack = "wvpk" + kSound;
const std::vector<Bytes> kAll = {Item("Artist", "Wer"), Item("Title", "Was"), Item("Album", "Wo")};
// Fields go artist, title, album.
const Fields kAllFields = {"Wer", "Was", "Wo"};
const Fields kNone = {"", "", ""};

TEST(ApeReader, ReadsEachEdgeOfTheFormatAsFarAsItIsSound) {
  // The six digits count from LYRICSBEGIN up to themselves, 11 + 50 = 61; a reader going back from
  // the end needs that number to find the APEv2 footer before it.
  const Bytes lyrics = "LYRICSBEGIN" + Bytes(50, 'l') + "000061LYRICS200";
  // Values with a NUL inside need their length given, or the literal would end there. In "a\xc3("
  // the byte C3 opens a pair that "(" cannot close, so C3 alone becomes U+FFFD and "(" stays. The
  // tag that begins before the file gives its size as FFFF, 65535 bytes, far more than the file
  // has.
  const std::vector<Expected> cases = {
      {"the footer at the end", kWavPack + Ape(kAll), kAllFields, false, 2},
      {"keys in any case, other items, a binary one and a link passed over",
       kWavPack + Ape({Item("ARTIST", "Wer"), Item("Cover Art (Front)", Bytes(3000, 'j'), kBinary),
                       Item("tItLe", "Was"), Item("Album", "Link", 2 << 1),
                       Item("AlbumArtist", "Nein"), Item("Year", "2001")}),
       {"Wer", "Was", ""}},
      {"several values between NULs, joined; a key's last item counts",
       kWavPack + Ape({Item("Artist", Bytes("Eins\0Zwei", 9)), Item("Title", "Erst"),
                       Item("TITLE", "Dann")}),
       {"Eins / Zwei", "Dann", ""}},
      {"UTF-8, and bytes that are none as U+FFFD",
       kWavPack + Ape({Item("Artist", "Gr\xc3\xbc\xc3\x9f"), Item("Title", "a\xc3(")}),
       {"Gr\xc3\xbc\xc3\x9f", "a\xef\xbf\xbd(", ""}},
      {"before an ID3v1 tag, which it hides",
       kWavPack + Ape({Item("Artist", "Wer")}) + Id3v1Trailer("Alt", "Alt", "Alt"),
       {"Wer", "", ""}},
      {"before a Lyrics3 v2 tag before the ID3v1 tag",
       kWavPack + Ape(kAll) + lyrics + Id3v1Trailer("Alt", "", ""), kAllFields},
      {"no APEv2 tag: the ID3v1 tag instead", kWavPack + Id3v1Trailer("Was", "Wer", "Wo"),
       kAllFields},
      {"a tag bigger than the end's first read: read from its start",
       kWavPack + Ape({Item("Comment", Bytes(3000, 'c')), Item("Artist", "Wer")}),
       {"Wer", "", ""},
       false,
       3},
      {"fewer items than the count says: up to the footer",
       kWavPack + Ape({Item("Artist", "Wer")}, 5),
       {"Wer", "", ""}},
      {"more items than the count says: as many as it says",
       kWavPack + Ape({Item("Artist", "Wer"), Item("Title", "Was")}, 1),
       {"Wer", "", ""}},
      {"a value past the items' end is none",
       kWavPack + Ape({LittleEndian32(4000) + LittleEndian32(0) + "Artist" + '\0' + "Wer"}), kNone},
      {"a key that never ends", kWavPack + Ape({Item(Bytes(300, 'K'), "v"), Item("Artist", "x")}),
       kNone},
      {"a tag that says it begins before the file is none: the ID3v1 tag instead",
       "wvpk" + Bytes("APETAGEX\xd0\x07\0\0\xff\xff\0\0\1\0\0\0", 20) + Bytes(12, '\0') +
           Id3v1Trailer("Was", "Wer", "Wo"),
       kAllFields},
      {"not a WavPack file: no tag read", "MAC " + kSound + Ape(kAll), kNone, false, 1},
      {"a file too short for a footer", "wvpk" + Bytes(20, 'x'), kNone},
  };
  // All cases are read as WavPack, so "MAC ", good for another format, fails here after one read
  // and the end is not looked at.
  ExpectReadings(TagFormat::kWavPack, cases);
}

TEST(ApeReader, KnowsEachFormatByItsMagic) {
  for (auto format_magic : std::vector<std::pair<TagFormat, Bytes>>{
           {TagFormat::kMonkeysAudio, "MAC "},
           {TagFormat::kOptimFrog, "OFR "},
           {TagFormat::kTak, "tBaK"},
           {TagFormat::kMusepack, "MPCK"},
           {TagFormat::kMusepack, "MP+\7"},
           {TagFormat::kMusepack, "\1\2\3\4"},  // the oldest streams have none
       }) {
    const Bytes file = format_magic.second + kSound + Ape(kAll);
    EXPECT_EQ(Play(format_magic.first, file).fields, kAllFields) << format_magic.second;
    // Musepack must take a start without any magic, as the last pair shows, so a wrong one proves
    // nothing there.
    if (format_magic.first != TagFormat::kMusepack) {
      // Each magic is 4 bytes long, so the swap moves nothing else in the file.
      EXPECT_EQ(Play(format_magic.first, "wvpk" + file.substr(4)).fields, kNone);
    }
  }
}

TEST(ApeReader, PassesCoversUnreadAndStopsAtItsBound) {
  // A cover of 100 MiB before the text, in a sparse file: the start, the end, the tag's
  // start, and a read for the items after the cover.
  const uint64_t cover = 100ull << 20;
  // Only the item's first 26 bytes, without its value: Item() would need all 100 MiB in memory.
  const Bytes cover_item =
      LittleEndian32(cover) + LittleEndian32(kBinary) + "Cover Art (Front)" + '\0';
  const Bytes text = Item("Artist", "Wer");
  // Written by hand since Ape() sizes only what it is given; this size must also count the cover
  // that is never written.
  const Bytes footer =
      "APETAGEX" + LittleEndian32(2000) +
      LittleEndian32(static_cast<uint32_t>(cover_item.size() + cover + text.size() + 32)) +
      LittleEndian32(2) + LittleEndian32(0) + Bytes(8, '\0');
  const uint64_t tag_at = 10000;
  const uint64_t text_at = tag_at + cover_item.size() + cover;
  ExpectReadings(TagFormat::kWavPack,
                 {{"the cover passed over",
                   PlayedFile(text_at + text.size() + footer.size(),
                              {{0, "wvpk"}, {tag_at, cover_item}, {text_at, text + footer}}),
                   {"Wer", "", ""},
                   false,
                   4}});
  // With the first item dropped, Artist is the last one within the bound; with all of them it lies
  // one past it, so its field stays empty and the reading is marked as stopped.
  std::vector<Bytes> many(kApeMostItems, Item("Year", "1"));
  many.push_back(Item("Artist", "Wer"));
  ExpectReadings(TagFormat::kWavPack, {{"as many items as it follows",
                                        kWavPack + Ape({many.begin() + 1, many.end()}),
                                        {"Wer", "", ""}},
                                       {"one more", kWavPack + Ape(many), kNone, true}});
}

}  // namespace
