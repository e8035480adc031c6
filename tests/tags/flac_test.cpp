// The tags of a FLAC file: the reader over hand-made files, each edge of the format in one
// table, its bounds, and the reads it costs.
#include <gtest/gtest.h>

#include "tag_harness.h"

namespace {

using namespace tag_harness;

// The top bit of a block's first byte marks the last metadata block; the other seven bits hold the
// type.
constexpr uint8_t kLast = 0x80;

// A metadata block whose header gives the size of its body, unless `size` says otherwise.
Bytes Block(uint8_t type, const Bytes& body, int64_t size = -1) {
  // Only a negative `size` stands for the real one, so 0 can be given as a false size too.
  uint64_t n = size >= 0 ? static_cast<uint64_t>(size) : body.size();
  // The size field has three bytes, so a body or a false size must stay below 16 MiB; the largest
  // used here is 1 << 23. The false size changes the header alone: the whole body is still
  // written.
  return static_cast<char>(type) + BigEndian(n, 3) + body;
}

const Bytes kStreamInfo = Block(0, Bytes(34, '\x11'));
const Bytes kSound(5000, '\xFF');  // past the first read

// The stream information comes first and is not marked last, so a reader goes on to `blocks`. The
// sound behind them gives sizes that run past their block something to run into without reaching
// the file's end.
Bytes Flac(const Bytes& blocks) {
  return "fLaC" + kStreamInfo + blocks + kSound;
}

// Marked as the last block by default; a case that puts another block behind the comments passes 0
// for `last`.
Bytes Comments(const std::vector<Bytes>& comments, uint8_t last = kLast) {
  return Block(4 | last, CommentBytes(comments));
}

// A PICTURE block's body: its type, MIME type, description, four numbers, then `size`
// bytes of data.
Bytes Picture(size_t size, char fill = 'j') {
  // The fields before the data take 46 bytes: 4 + 4 + 10 for type and MIME type, 4 + 4 for the
  // description, 16 for the numbers and 4 for the data's length. Picture(3000) is therefore 3046
  // bytes long, whatever the block header around it claims.
  return BigEndian(3, 4) + BigEndian(10, 4) + "image/jpeg" + BigEndian(4, 4) + "Bild" +
         Bytes(16, '\0') + BigEndian(size, 4) + Bytes(size, fill);
}

// An ID3 version 2 tag of `size` bytes after its header.
Bytes Id3Tag(uint32_t size) {
  // `size` must be at least 4, the length of the name, since the subtraction is unsigned.
  return Id3v2Tag(4, "TIT2" + Bytes(size - 4, '\0'));
}

const std::vector<Bytes> kAll = {"ARTIST=Wer", "TITLE=Was", "ALBUM=Wo"};
const Fields kAllFields = {"Wer", "Was", "Wo"};

TEST(FlacReader, ReadsEachEdgeOfTheFormatAsFarAsItIsSound) {
  const Bytes comment = CommentBytes(kAll);
  // Several cases let a block's size contradict the lengths inside it. A picture of 3046 bytes
  // under a size of 100 would leave a reader that trusts the header in the middle of the picture;
  // the picture's own lengths lead it to the comments. A comment's length of 1000 before ten bytes
  // of text runs out of its block, and only the comment before it counts.
  const std::vector<Expected> cases = {
      {"the three keys", Flac(Comments(kAll)), kAllFields},
      {"keys in any case, other keys beside",
       Flac(Comments({"Artist=Wer", "tracknumber=3", "tItLe=Was", "album=Wo", "ALBUMARTIST=x",
                      "ART=y", "ARTIST", "=z"})),
       kAllFields},
      {"a key that only begins with a wanted one is another key",
       Flac(Comments({"TITLE1=Wrong", "TITLE=Right", "ARTIST=A", "ALBU=Nein"})),
       {"A", "Right", ""}},
      {"several values joined in their order, each trimmed, the empty left out",
       Flac(Comments({"ARTIST=Eins ", "TITLE=Was", "artist=", "ARTIST=Zwei", "ARTIST=  "})),
       {"Eins / Zwei", "Was", ""}},
      {"UTF-8 beyond ASCII, and bytes that are none as U+FFFD",
       Flac(Comments({"ARTIST=Gr\xc3\xbc\xc3\x9f"
                      "e",
                      "TITLE=a\xc3(", "ALBUM=\xf0\x9d\x84\x9e"})),
       {"Gr\xc3\xbc\xc3\x9f"
        "e",
        "a\xef\xbf\xbd(", "\xf0\x9d\x84\x9e"}},
      {"a key longer than any wanted passed over, however long",
       Flac(Comments({Bytes(5000, 'K') + "=v", "ARTIST=Wer"})),
       {"Wer", "", ""}},
      {"a value up to its first NUL",
       Flac(Comments({Bytes("TITLE=Vor\0nach", 15)})),
       {"", "Vor", ""}},
      {"blocks before it passed over: padding, an application's, a seek table",
       Flac(Block(1, Bytes(3000, '\0')) + Block(2, "abcd" + Bytes(100, 'x')) +
            Block(3, Bytes(18, '\x22')) + Comments(kAll)),
       kAllFields},
      {"a block of no size before it", Flac(Block(1, "") + Comments(kAll)), kAllFields},
      {"the picture after it never looked at",
       Flac(Comments(kAll, 0) + Block(6 | kLast, Bytes(100, 'p'))), kAllFields},
      {"a comment block of no size", Flac(Block(4, "") + Comments(kAll)), {"", "", ""}},
      {"a block marked last before it: the comment after is no block of the file",
       Flac(Block(1 | kLast, Bytes(10, '\0')) + Comments(kAll)),
       {"", "", ""}},
      {"a block's size past the file", Flac(Block(1, "", 1 << 23) + Comments(kAll)), {"", "", ""}},
      {"the comment block's size past the file: the comments in it kept",
       "fLaC" + kStreamInfo + Block(4, comment, 1 << 20), kAllFields},
      {"the comment block's size too small: the comment read by its own lengths",
       Flac(Block(4, comment, comment.size() - 2) + Block(1 | kLast, "\0\0")), kAllFields},
      {"the comment block's size too large, the file going on",
       Flac(Block(4, comment, comment.size() + 300)), kAllFields},
      {"a picture block's size too small: the picture passed over by its own lengths",
       Flac(Block(6, Picture(3000), 100) + Comments(kAll)), kAllFields},
      {"a picture block's size too large",
       Flac(Block(6, Picture(3000), 9000) + Comments(kAll) + Bytes(9000, 'x')), kAllFields},
      {"a picture marked as the last block: nothing after it",
       Flac(Block(6 | kLast, Picture(30)) + Comments(kAll)),
       {"", "", ""}},
      {"a comment's length past its block: those before kept",
       Flac(Block(4, CommentBytes({"TITLE=Was"}) + LittleEndian32(1000) + "ARTIST=Wer") +
            Block(1 | kLast, Bytes(1000, '\0'))),
       {"", "Was", ""}},
      {"a count beyond the comments there are: those there kept",
       Flac(Block(4, LittleEndian32(0) + LittleEndian32(9) + LittleEndian32(9) + "TITLE=Was")),
       {"", "Was", ""}},
      {"a vendor string past its block",
       Flac(Block(4, LittleEndian32(0xFFFFFFFF) + "x") + Comments(kAll)),
       {"", "", ""}},
      {"comments of no length between",
       Flac(Block(4, CommentBytes({"", "TITLE=Was", "", ""}))),
       {"", "Was", ""}},
      {"a magic that is not FLAC's", "fLaX" + kStreamInfo + Comments(kAll) + kSound, {"", "", ""}},
      {"an ID3 tag before the magic passed over", Id3Tag(3000) + Flac(Comments(kAll)), kAllFields},
      {"an ID3 tag of no frames before the magic",
       Bytes("ID3\3\0\0\0\0\0\0fLaC", 14) + kStreamInfo + Comments(kAll), kAllFields},
      {"an ID3 tag, then no magic",
       Id3Tag(100) + "fLaX" + kStreamInfo + Comments(kAll),
       {"", "", ""}},
      {"two ID3 tags before the magic: no FLAC file",
       Id3Tag(100) + Id3Tag(100) + Flac(Comments(kAll)),
       {"", "", ""}},
  };
  ExpectReadings(TagFormat::kFlac, cases);
}

TEST(FlacReader, CutsAFieldAfter200CharactersAndDecodesNoMoreThan2KiBOfIt) {
  Bytes long_text;
  // Each pair is two characters in three bytes, so a limit counted in bytes gives another result
  // than one counted in characters.
  for (int i = 0; i < 150; ++i) long_text += "a\xc3\xa4";  // 300 characters
  Bytes expected;
  // The 200 characters expected take 300 bytes.
  for (int i = 0; i < 100; ++i) expected += "a\xc3\xa4";
  const Bytes blanks(kVorbisMostTextBytes - 10, ' ');
  // In the last case the first value uses "x" and these blanks, which leaves 9 bytes of the shared
  // allowance. The second value's 20 blanks use those up before its "y", and "z" comes later
  // still. Trimming then leaves "x" alone.
  struct Case {
    const char* what;
    std::vector<Bytes> comments;
    Fields fields;
  } cases[] = {
      {"cut at a character", {"TITLE=" + long_text}, {"", expected, ""}},
      {"a value of more than 2 KiB: its first 2 KiB taken, the rest passed over",
       {"ARTIST=Anfang" + Bytes(3 * kVorbisMostTextBytes, ' ') + "x", "TITLE=Was"},
       {"Anfang", "Was", ""}},
      {"nor the bytes of later values past the 2 KiB a field's values share",
       {"ARTIST=x" + blanks, "ARTIST=" + Bytes(20, ' ') + "y", "ARTIST=z"},
       {"x", "", ""}},
  };
  // Only the fields are compared here: a value cut short is checked by its text, not by whether
  // the reader gave up.
  for (const Case& c : cases) {
    Playing playing = Play(TagFormat::kFlac, Flac(Comments(c.comments)));
    EXPECT_EQ(playing.fields, c.fields) << c.what;
  }
}

TEST(FlacReader, AsksOnlyTheFirstReadWhereTheTagsLieInTheFirstKiB) {
  // The magic, the stream information and the padding take 4 + 38 + 504 = 546 bytes, so the
  // comments still end within the first KiB. The 8000 bytes behind them make sure there is more to
  // ask for, were the reader to go on.
  ExpectOneRead(
      TagFormat::kFlac,
      Flac(Block(1, Bytes(500, '\0')) + Comments(kAll, 0) + Block(1 | kLast, Bytes(8000, '\0'))),
      kAllFields);
}

// `count` padding blocks of no size, which cost nothing but their headers.
Bytes EmptyBlocks(size_t count) {
  // Each block is four bytes long and still counts towards the bound on blocks.
  Bytes blocks;
  for (size_t i = 0; i < count; ++i) blocks += Block(1, "");
  return blocks;
}

std::vector<Bytes> EmptyComments(size_t count) {
  // The key is none of the wanted ones and its value is empty, so these comments use up the count
  // without touching a field.
  return std::vector<Bytes>(count, "COMMENT=");
}

TEST(FlacReader, FollowsBlocksAndCommentsWhereverTheFilePutsThemWithinItsOwnBounds) {
  // With its 46 bytes of fields the body is 5242926 bytes long, which the three-byte size can
  // still state truthfully.
  const Bytes cover = Block(6, Picture(5 << 20));  // several MiB, as taggers put it first
  // One less than the bound, so that the title appended next is the last comment allowed.
  std::vector<Bytes> as_many = EmptyComments(kVorbisMostComments - 1);
  as_many.push_back("TITLE=Letzt");
  // The artist in front and the title behind enclose as many comments as the bound allows, so the
  // title lies past it and the artist well before it.
  std::vector<Bytes> one_more = EmptyComments(kVorbisMostComments);
  one_more.insert(one_more.begin(), "ARTIST=Vorn");
  one_more.push_back("TITLE=Zu weit");
  // The stream information and the comment block count as blocks as well: kFlacMostBlocks - 2
  // empty ones make exactly the bound, and one more pushes the comments past it. The number that
  // ends each case limits the reads, so a cover costs a jump and not its 5 MiB.
  const std::vector<Expected> cases = {
      {"a cover of 5 MiB first", Flac(cover + Comments(kAll)), kAllFields, false, 2},
      {"two covers and padding first",
       Flac(cover + cover + Block(1, Bytes(9000, 0)) + Comments(kAll)), kAllFields, false, 4},
      {"as many blocks as it follows, the comment the last",
       Flac(EmptyBlocks(kFlacMostBlocks - 2) + Comments(kAll)), kAllFields, false, 3},
      {"one block more than it follows",
       Flac(EmptyBlocks(kFlacMostBlocks - 1) + Comments(kAll)),
       {"", "", ""},
       true,
       3},
      {"as many comments as it follows, the last one found",
       Flac(Comments(as_many)),
       {"", "Letzt", ""},
       false,
       20},
      {"one comment more than it follows: those before the bound kept",
       Flac(Comments(one_more)),
       {"Vorn", "", ""},
       true,
       20},
  };
  ExpectReadings(TagFormat::kFlac, cases);
}

TEST(FlacReader, GivesOnlyWholeFieldsOfAFileCutAtAnyLength) {
  // Built without Flac(), so no sound follows: the file ends with its last comment, and each cut
  // falls inside the magic or the metadata.
  Bytes file = "fLaC" + kStreamInfo + Block(1, Bytes(20, '\0')) + Comments(kAll);
  ExpectWholeFieldsAtEveryLength(TagFormat::kFlac, file);
}

}  // namespace
