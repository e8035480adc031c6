// The tags of an MP3 file on Linux: the ID3 version 2 reader over hand-made tags, each
// edge of the format in one table, and the choice between its fields and the trailer's.
#include <gtest/gtest.h>

#include "tag_harness.h"
#include "tags/chosen_tags.h"
#include "tags/id3v2.h"

namespace {

using namespace tag_harness;

// UTF-16 of ASCII text, little-endian after a byte order mark, or big-endian without.
Bytes Utf16(const Bytes& text, bool big_endian = false) {
  // The first byte names the encoding: 1 for UTF-16 with a byte order mark, 2 for big-endian
  // without one.
  Bytes out = big_endian ? Bytes(1, '\2') : Bytes("\1\xFF\xFE", 3);
  // Each character becomes one unit whose high byte is zero, so `text` has to be ASCII. A NUL in
  // it becomes a two-byte terminator, which the cases with several values use.
  for (char c : text) out += big_endian ? Bytes{'\0', c} : Bytes{c, '\0'};
  return out;
}

Bytes Picture(size_t size, char fill) {
  // The 14 bytes are the encoding, the MIME type with its NUL, the picture's type and an empty
  // description. A frame's body is thus 14 bytes longer than `size`.
  return Bytes("\0image/jpeg\0\3\0", 14) + Bytes(size, fill);
}

// What the probe makes of an MP3 file: the tag `head`, then 1000 bytes of the sound (NUL
// bytes here), then `trailer`, played to the reader; the fields are the ones chosen between
// the tag's and the trailer's.
struct Reading : Playing {
  // Taken from the choice between the tags, not from the reader; it can be true with all three
  // fields empty.
  bool any = false;
};

// The reader and the choice are static, so they keep what the last call left in them. The texts
// are copied into `reading` before it is returned, and a result stays valid when the next case is
// played.
Reading Read(const Bytes& head, const Bytes& trailer = "") {
  static TagReader reader;
  static ChosenTags chosen;
  Reading reading;
  static_cast<Playing&>(reading) =
      PlayTo(reader, TagFormat::kMp3, PlayedFile(head + Bytes(1000, '\0') + trailer));
  // The trailer is handed over from memory as its last 128 bytes, or as null where there is none.
  // A trailer that is not empty must have at least 128 bytes, or the pointer would lie before its
  // start.
  const char* tail = trailer.empty() ? nullptr : trailer.data() + trailer.size() - 128;
  ChooseTags(reader, tail, chosen);
  // What PlayTo left here gives way to the fields chosen between both tags, so the tests see the
  // choice and not the reader's own result.
  reading.fields.clear();
  for (const TagText& text : chosen.text) reading.fields.emplace_back(text.bytes, text.size);
  reading.any = chosen.any;
  return reading;
}

// The table covers three versions that differ in what a size counts. The unsynchronised 2.3 frame
// stores 6 bytes but states 4, the length once the NUL after each FFh is gone; the 2.4 frame under
// the tag's flag states its 4 stored bytes. The extended header's size of 6 leaves out its own
// four bytes in 2.3, so 10 bytes are passed over, but includes them in 2.4, where only 6 are.
TEST(Id3v2Reader, ReadsEachEdgeOfTheFormatAsFarAsItIsSound) {
  // The body is 314 bytes. Syncsafe, its size ends in 02h 3Ah, 2 * 128 + 58. Written plain it ends
  // in 01h 3Ah, which read as syncsafe gives 186 and lands among the AAh bytes, where no frame's
  // name can stand. The same picture with plain sizes is a case of its own below.
  const Bytes big_picture_24 = Id3v2Frame(4, "APIC", Picture(300, '\xAA'));
  // In the case that lands on a zero, the body is 259 + 255 = 514 bytes, 0202h. Read as syncsafe
  // that is 258, the last of the picture's zeros, so one zero there does not prove padding. In the
  // cases read again whole, the text's body is 256 bytes, 0100h, or 128 as syncsafe: the short
  // reading would give 127 characters instead of a field filled to its 200. With "Wer / " in
  // front, 194 characters of the second value fit.
  struct Case {
    const char* what;
    Bytes head;
    Bytes trailer;
    Fields fields;
  } cases[] = {
      {"2.2: names of three letters",
       Id3v2Tag(2, Id3v2Frame(2, "TT2", Latin1("Titel")) +
                       Id3v2Frame(2, "TP1", Latin1("K\xfcnstler")) +
                       Id3v2Frame(2, "TAL", Latin1("Album"))),
       "",
       {"K\xc3\xbcnstler", "Titel", "Album"}},
      {"2.2: the 2.3 names mean nothing there",
       Id3v2Tag(2, Id3v2Frame(2, "TT2", Latin1("Titel")) + Bytes("TIT2\0\0\5\0X", 10)),
       "",
       {"", "Titel", ""}},
      {"2.3: UTF-16 with either byte order mark",
       Id3v2Tag(3, Id3v2Frame(3, "TPE1", Utf16("Wer")) +
                       Id3v2Frame(3, "TIT2", Bytes("\1\xFE\xFF\0W\0a\0s", 9)) +
                       Id3v2Frame(3, "TALB", Bytes("\1W\0o\0", 5))),
       "",
       {"Wer", "Was", "Wo"}},
      {"2.3: the first NUL ends the text, trailing blanks go",
       Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1(Bytes("Eins  \0Zwei", 11)))),
       "",
       {"", "Eins", ""}},
      {"2.3: unsynchronised as a whole, sizes counted without it",
       Id3v2Tag(3,
                Id3v2Frame(3, "TIT2", Bytes("\0\xff\0\xff\0x", 6), 0, FrameSizes::kStandard, 4) +
                    Id3v2Frame(3, "TPE1", Latin1("Danach")),
                0x80),
       "",
       {"Danach", "\xc3\xbf\xc3\xbfx", ""}},
      {"2.3: the extended header passed over",
       Id3v2Tag(3, BigEndian(6, 4) + Bytes(6, '\0') + Id3v2Frame(3, "TIT2", Latin1("Nach")), 0x40),
       "",
       {"", "Nach", ""}},
      {"2.4: the extended header passed over, its size syncsafe and its own",
       Id3v2Tag(4, Syncsafe(6) + Bytes("\1\0", 2) + Id3v2Frame(4, "TIT2", Utf8("Nach")), 0x40),
       "",
       {"", "Nach", ""}},
      {"2.4: syncsafe sizes, a picture first",
       Id3v2Tag(4, big_picture_24 + Id3v2Frame(4, "TIT2", Utf8("Bild"))),
       "",
       {"", "Bild", ""}},
      {"2.4: plain sizes, a picture first",
       Id3v2Tag(4, Id3v2Frame(4, "APIC", Picture(300, '\xAA'), 0, FrameSizes::kPlain) +
                       Id3v2Frame(4, "TIT2", Utf8("Plain"), 0, FrameSizes::kPlain) +
                       Id3v2Frame(4, "TPE1", Utf8("Auch"), 0, FrameSizes::kPlain)),
       "",
       {"Auch", "Plain", ""}},
      {"2.4: plain sizes, where the syncsafe reading lands on a zero",
       Id3v2Tag(4,
                Id3v2Frame(4, "APIC", Picture(245, '\0') + Bytes(255, 'j'), 0, FrameSizes::kPlain) +
                    Id3v2Frame(4, "TIT2", Utf8("Null"), 0, FrameSizes::kPlain)),
       "",
       {"", "Null", ""}},
      {"2.4: plain sizes, the last field found read again whole",
       Id3v2Tag(4, Id3v2Frame(4, "TPE1", Utf8("Wer"), 0, FrameSizes::kPlain) +
                       Id3v2Frame(4, "TIT2", Utf8("Was"), 0, FrameSizes::kPlain) +
                       Id3v2Frame(4, "TALB", Utf8(Bytes(255, 'a')), 0, FrameSizes::kPlain)),
       "",
       {"Wer", "Was", Bytes(200, 'a')}},
      {"2.4: a plain size with a byte no syncsafe size has",
       Id3v2Tag(4, Id3v2Frame(4, "PRIV", Bytes(200, 'p'), 0, FrameSizes::kPlain) +
                       Id3v2Frame(4, "TIT2", Utf8("Hoch"), 0, FrameSizes::kPlain)),
       "",
       {"", "Hoch", ""}},
      {"2.4: several values joined, the empty left out",
       Id3v2Tag(4, Id3v2Frame(4, "TPE1", Utf8(Bytes("Eins\0\0Zwei \0", 12))) +
                       Id3v2Frame(4, "TIT2",
                                  Utf16(Bytes("A\0", 2)) + Bytes("\xFF\xFE"
                                                                 "B\0",
                                                                 4))),
       "",
       {"Eins / Zwei", "A / B", ""}},
      {"2.4: each value trimmed before they are joined, one of blanks alone left out",
       Id3v2Tag(4, Id3v2Frame(4, "TPE1", Utf8(Bytes("Eins   \0Zwei", 12))) +
                       Id3v2Frame(4, "TIT2", Latin1(Bytes("    \0Titel", 10)))),
       "",
       {"Eins / Zwei", "Titel", ""}},
      {"2.4: a UTF-16 value without its own mark in the order of the mark before it",
       Id3v2Tag(4, Id3v2Frame(4, "TPE1", Bytes("\1\xFE\xFF\0X\0\0\0Y", 9)) +
                       Id3v2Frame(4, "TIT2", Bytes("\1\xFE\xFF\0X\0\0\xFF\xFEY\0\0\0Z\0", 15))),
       "",
       {"X / Y", "X / Y / Z", ""}},
      {"2.4: UTF-16BE and UTF-8",
       Id3v2Tag(4, Id3v2Frame(4, "TPE1", Utf16("Be", true)) +
                       Id3v2Frame(4, "TALB", Utf8("\xe6\x97\xa5\xf0\x9d\x84\x9e"))),
       "",
       {"Be", "", "\xe6\x97\xa5\xf0\x9d\x84\x9e"}},
      {"2.4: a frame unsynchronised by itself, with its data length",
       Id3v2Tag(4, Id3v2Frame(4, "TIT2", Syncsafe(3) + Bytes("\0\xff\0x", 4), 0x03)),
       "",
       {"", "\xc3\xbfx", ""}},
      {"2.4: the tag's flag unsynchronises every frame, its sizes counted with it",
       Id3v2Tag(
           4,
           Id3v2Frame(4, "TIT2", Bytes("\0\xff\0y", 4)) + Id3v2Frame(4, "TPE1", Latin1("Danach")),
           0x80),
       "",
       {"Danach", "\xc3\xbfy", ""}},
      {"2.3: a group's number before the text",
       Id3v2Tag(3, Id3v2Frame(3, "TIT2", Bytes("\x01\0Gruppe", 8), 0x20)),
       "",
       {"", "Gruppe", ""}},
      {"2.4: a group's number before the text",
       Id3v2Tag(4, Id3v2Frame(4, "TIT2", Bytes("\x07\0Gruppe", 8), 0x40)),
       "",
       {"", "Gruppe", ""}},
      {"compressed and encrypted frames passed over",
       Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1("zlib"), 0x80) +
                       Id3v2Frame(3, "TPE1", Latin1("geheim"), 0x40) +
                       Id3v2Frame(3, "TALB", Latin1("Offen"))),
       "",
       {"", "", "Offen"}},
      {"2.4: compressed and encrypted frames passed over",
       Id3v2Tag(4, Id3v2Frame(4, "TIT2", Latin1("zlib"), 0x08) +
                       Id3v2Frame(4, "TPE1", Latin1("geheim"), 0x04) +
                       Id3v2Frame(4, "TALB", Latin1("Offen"))),
       "",
       {"", "", "Offen"}},
      {"a zero-size frame between",
       Id3v2Tag(3, Id3v2Frame(3, "TPE1", "") + Id3v2Frame(3, "TIT2", Latin1("Weiter"))),
       "",
       {"", "Weiter", ""}},
      {"an encoding no version has",
       Id3v2Tag(4, Id3v2Frame(4, "TIT2", Bytes("\4Wer", 4))),
       "",
       {"", "", ""}},
      {"2.3: two frames of a kind joined, as taggers read them",
       Id3v2Tag(3, Id3v2Frame(3, "TPE1", Latin1("piman")) + Id3v2Frame(3, "TIT2", Latin1("Erst")) +
                       Id3v2Frame(3, "TPE1", Latin1("jzig")) + Id3v2Frame(3, "TIT2", Latin1(""))),
       "",
       {"piman / jzig", "Erst", ""}},
      {"2.4: a later frame's values joined after the values of the first",
       Id3v2Tag(4, Id3v2Frame(4, "TALB", Utf8("A")) + Id3v2Frame(4, "TIT2", Utf8("T")) +
                       Id3v2Frame(4, "TPE1", Utf8("W")) +
                       Id3v2Frame(4, "TALB", Utf8(Bytes("B\0C", 3)))),
       "",
       {"W", "T", "A / B / C"}},
      {"2.4: plain sizes, a frame of a kind before the one read again",
       Id3v2Tag(4, Id3v2Frame(4, "TPE1", Utf8("Wer"), 0, FrameSizes::kPlain) +
                       Id3v2Frame(4, "TPE1", Utf8(Bytes(255, 'b')), 0, FrameSizes::kPlain)),
       "",
       {"Wer / " + Bytes(194, 'b'), "", ""}},
      {"a tag whose size runs past the file: read to its end",
       Id3v2Tag(3,
                Id3v2Frame(3, "TIT2", Latin1("Da")) +
                    Id3v2Frame(3, "TPE1", Latin1("Abgeschn"), 0, FrameSizes::kStandard, 100000),
                0, 200000),
       "",
       {"Abgeschn", "Da", ""}},
      {"a frame size of 4 GiB: what follows is never reached",
       Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1("Vorher")) +
                       Id3v2Frame(3, "PRIV", "x", 0, FrameSizes::kStandard, 0xFFFFFFFF) +
                       Id3v2Frame(3, "TPE1", Latin1("Nie"))),
       "",
       {"", "Vorher", ""}},
      {"a frame header cut by the tag's end",
       Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1("Ganz")) + "TPE1\0\0"),
       "",
       {"", "Ganz", ""}},
      {"a tag that is no tag: version 5",
       Bytes("ID3\5\0\0\0\0\0\x20", 10) + Id3v2Frame(4, "TIT2", Latin1("Nein")),
       "",
       {"", "", ""}},
      {"a tag whose size is not syncsafe",
       Bytes("ID3\3\0\0\0\0\0\x80", 10) + Id3v2Frame(3, "TIT2", Latin1("Nein")),
       "",
       {"", "", ""}},
      {"v2 beside a v1 of other text: each field from v2 where it has it",
       Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1("Neu")) + Id3v2Frame(3, "TALB", Latin1(""))),
       Id3v1Trailer("Alt", "Wer alt", "Album alt"),
       {"Wer alt", "Neu", "Album alt"}},
      {"v1 alone, in ISO-8859-1",
       "",
       Id3v1Trailer("M\xe4nner", "Die \xc4rzte", "Blau \xb7"),
       {"Die \xc3\x84rzte", "M\xc3\xa4nner", "Blau \xc2\xb7"}},
      {"v1 alone, in UTF-8",
       "",
       Id3v1Trailer("M\xc3\xa4nner", "Die \xc3\x84rzte  ", "Caf\xc3"),
       {"Die \xc3\x84rzte", "M\xc3\xa4nner", "Caf\xc3\x83"}},
      {"v1 in UTF-8 cut inside a character at the field's end: its whole characters",
       "",
       Id3v1Trailer("Gr\xc3\xbc\xc3\x9f"
                    "e aus K\xc3\xb6ln \xc3\xbc"
                    "ber die B\xc3",
                    "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e 0123456789A\xf0\x9d\x84",
                    "\xc3\xa4" + Bytes(26, 'x') + "\xe0\x80"),
       {"Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e 0123456789A",
        "Gr\xc3\xbc\xc3\x9f"
        "e aus K\xc3\xb6ln \xc3\xbc"
        "ber die B",
        // no character begins with E0h 80h: the field is no UTF-8
        "\xc3\x83\xc2\xa4" + Bytes(26, 'x') + "\xc3\xa0\xc2\x80"}},
      {"v1 whose text ends before the field's end inside a character: no UTF-8",
       "",
       Id3v1Trailer("Gr\xc3\xbc\xc3", "", ""),
       {"", "Gr\xc3\x83\xc2\xbc\xc3\x83", ""}},
      {"v1 filled to its end: a whole last character kept, a lone lead byte ISO-8859-1",
       "",
       Id3v1Trailer(Bytes(29, 'x') + "\xc3", Bytes(28, 'y') + "\xc3\xa4", ""),
       {Bytes(28, 'y') + "\xc3\xa4", Bytes(29, 'x') + "\xc3\x83", ""}},
      {"invalid UTF-8 and half a UTF-16 pair as U+FFFD",
       Id3v2Tag(
           4, Id3v2Frame(4, "TIT2", Utf8("a\xc3(\xed\xa0\x80")) +
                  Id3v2Frame(4, "TPE1", Bytes("\1\xFF\xFE\x00\xD8x\0", 7)) +
                  Id3v2Frame(4, "TALB", Bytes("\1\xFF\xFE\x00\xD8\x00\xE0\x3D\xD8\x00\xDEz", 12))),
       "",
       {"\xef\xbf\xbdx", "a\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd",
        "\xef\xbf\xbd\xee\x80\x80\xf0\x9f\x98\x80\xef\xbf\xbd"}},
  };
  // The label is printed with a mismatch, since all cases share these two checks; a failure does
  // not stop the cases after it.
  for (const Case& c : cases) {
    Reading reading = Read(c.head, c.trailer);
    EXPECT_EQ(reading.fields, c.fields) << c.what;
    EXPECT_FALSE(reading.gave_up) << c.what;  // the tag's or the file's end, never a bound
  }
}

TEST(Id3v2Reader, CutsAFieldAfter200CharactersAtACharacter) {
  Bytes long_text;
  // The characters alternate between one and two bytes, so the cut falls at byte 300 and not at
  // byte 200.
  for (int i = 0; i < 150; ++i) long_text += "a\xc3\xa4";  // 300 characters
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "a\xc3\xa4";
  // Past what is read of a body, by far and by less than as much again.
  for (size_t rest : {5000, 2500}) {
    // The 'x' bytes behind the text must not show in the field; they only make the body longer
    // than what is read of it.
    Reading reading = Read(Id3v2Tag(4, Id3v2Frame(4, "TIT2", Utf8(long_text + Bytes(rest, 'x')))));
    EXPECT_EQ(reading.fields[1], expected) << rest;
  }
  // The cut within the " / " before a second value: what is left of it goes.
  Reading joined =
      Read(Id3v2Tag(4, Id3v2Frame(4, "TIT2", Utf8(Bytes(199, 'a') + Bytes("\0b", 2)))));
  // Joined, the text would be 199 letters, " / " and "b". The 200th character is the first blank
  // of the separator, and it is trimmed away, so the field ends with the letters.
  EXPECT_EQ(joined.fields[1], Bytes(199, 'a'));
}

TEST(Id3v2Reader, PassesOverAPictureWithoutReadingIt) {
  Bytes picture = Id3v2Frame(3, "APIC", Picture(500000, 'j'));
  // The title stands behind the picture, so it can only be found by getting past the picture's
  // 500014 bytes.
  Reading reading = Read(Id3v2Tag(3, picture + Id3v2Frame(3, "TIT2", Latin1("Hinter dem Bild"))));
  EXPECT_EQ(reading.fields[1], "Hinter dem Bild");
  // Two reads' worth are enough for the tag's start and for the title; reading through the picture
  // would ask for far more.
  EXPECT_LE(reading.bytes_asked, 2 * kTagReadSize);
}

TEST(Id3v2Reader, TakesPaddingAfterAPictureForTheEndWithoutASecondLook) {
  // The picture's 50014 bytes are stated as the syncsafe 03h 06h 5Eh. Taken as a plain number
  // these bytes would be 198238, far past the end of this tag, so only the syncsafe size leads to
  // a place inside it.
  Bytes frames = Id3v2Frame(4, "TIT2", Utf8("Vorn")) + Id3v2Frame(4, "APIC", Picture(50000, 'j'));
  Reading reading = Read(Id3v2Tag(4, frames + Bytes(1000, '\0')));
  EXPECT_EQ(reading.fields[1], "Vorn");
  // The count is exact and not a limit: a third read would mean that the zeros had sent the reader
  // back to try the sizes another way.
  EXPECT_EQ(reading.reads, 2u);  // the head, and the padding after the picture
}

// `count` frames of no size, which cost nothing but their headers.
Bytes EmptyFrames(int version, size_t count) {
  Bytes frames;
  // PRIV is none of the wanted names, so these frames use up the count without touching a field.
  // The name has four letters, so `version` has to be 3 or 4.
  for (size_t i = 0; i < count; ++i) frames += Id3v2Frame(version, "PRIV", "");
  return frames;
}

TEST(Id3v2Reader, FollowsFramesWhereverTheTagPutsThemWithinItsOwnBounds) {
  const size_t many = 5 << 20;  // a cover of several MiB, as taggers put it first
  // The frames stand in the reverse order of the fields, so the right result shows that each text
  // goes by its frame's name. The artist comes last, and the reader has to get through all three.
  const Bytes texts_23 = Id3v2Frame(3, "TALB", Latin1("Album")) +
                         Id3v2Frame(3, "TIT2", Latin1("Titel")) +
                         Id3v2Frame(3, "TPE1", Latin1("Wer"));
  const Bytes texts_24 = Id3v2Frame(4, "TALB", Utf8("Album")) +
                         Id3v2Frame(4, "TIT2", Utf8("Titel")) + Id3v2Frame(4, "TPE1", Utf8("Wer"));
  // The picture's 'j' bytes hold no FFh, so unsynchronisation would change nothing in it: the same
  // frame, with the same size, serves the flagged tags as well.
  const Bytes cover_23 = Id3v2Frame(3, "APIC", Picture(many, 'j'));
  const Fields all = {"Wer", "Titel", "Album"};
  // The 1000 bytes left are ample for the headers, the 14 bytes before the picture's data and the
  // three text frames, so the whole tag ends before the bound.
  const size_t just_below = kId3v2MostReadThrough - 1000;
  // The covers with true sizes need two reads, one for the head and one behind the picture. With a
  // plain size the body's 5242894 bytes are 50000Eh; read as syncsafe that is 1310734, a place
  // inside the picture, so up to four reads are allowed. For the bound on frames, kId3v2MostFrames
  // - 1 empty ones and the title make exactly the bound, while an artist in front of them pushes
  // the title one past it.
  struct Case {
    const char* what;
    Bytes head;
    Fields fields;
    // True only where a bound of the reader stopped it. A size that runs past the tag or the file
    // ends the reading too, but does not count as giving up.
    bool gave_up;
    // A limit and not an exact count. Where the tag is read through, it is the bound divided by
    // the size of a read, with one more for the remainder.
    size_t most_reads;
  } cases[] = {
      {"2.3: a cover of several MiB first", Id3v2Tag(3, cover_23 + texts_23), all, false, 2},
      {"2.4: a cover of several MiB first",
       Id3v2Tag(4, Id3v2Frame(4, "APIC", Picture(many, 'j')) + texts_24), all, false, 2},
      {"2.4: a cover of several MiB first, sizes plain",
       Id3v2Tag(4, Id3v2Frame(4, "APIC", Picture(many, 'j'), 0, FrameSizes::kPlain) +
                       Id3v2Frame(4, "TIT2", Utf8("Titel"), 0, FrameSizes::kPlain)),
       {"", "Titel", ""},
       false,
       4},
      {"2.3: as many frames as it follows, the last one found",
       Id3v2Tag(3, EmptyFrames(3, kId3v2MostFrames - 1) + Id3v2Frame(3, "TIT2", Latin1("Letzt"))),
       {"", "Letzt", ""},
       false,
       20},
      {"2.3: one frame more than it follows: those before the bound kept",
       Id3v2Tag(3, Id3v2Frame(3, "TPE1", Latin1("Vorn")) + EmptyFrames(3, kId3v2MostFrames - 1) +
                       Id3v2Frame(3, "TIT2", Latin1("Zu weit"))),
       {"Vorn", "", ""},
       true,
       20},
      {"2.3 unsynchronised: read through a cover that ends before the bound",
       Id3v2Tag(3, Id3v2Frame(3, "APIC", Picture(just_below, 'j')) + texts_23, 0x80), all, false,
       kId3v2MostReadThrough / kTagReadSize + 1},
      {"2.3 unsynchronised: a cover past the bound on reading through",
       Id3v2Tag(3, Id3v2Frame(3, "TPE1", Latin1("Vorn")) + cover_23 + texts_23, 0x80),
       {"Vorn", "", ""},
       true,
       kId3v2MostReadThrough / kTagReadSize + 1},
      {"2.2 unsynchronised: the same bound",
       Id3v2Tag(2, Id3v2Frame(2, "PIC", Bytes(many, 'j')) + Id3v2Frame(2, "TT2", Latin1("Titel")),
                0x80),
       {"", "", ""},
       true,
       kId3v2MostReadThrough / kTagReadSize + 1},
      {"a frame size past the tag: what lies after it not looked for",
       Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1("Drin")) + Id3v2Frame(3, "APIC", Bytes(50, 'j')), 0,
                15 + 10 + 10) +  // the tag ends 10 bytes into the picture
           Id3v2Frame(3, "TPE1", Latin1("Nach dem Tag")),
       {"", "Drin", ""},
       false,
       1},
      {"a frame size past the file, in a tag of 256 MiB",
       Id3v2Tag(4,
                Id3v2Frame(4, "TIT2", Utf8("Drin")) +
                    Id3v2Frame(4, "APIC", "j", 0, FrameSizes::kStandard, 200 << 20),
                0, (256 << 20) - 1),
       {"", "Drin", ""},
       false,
       1},
  };
  for (const Case& c : cases) {
    Reading reading = Read(c.head);
    EXPECT_EQ(reading.fields, c.fields) << c.what;
    EXPECT_EQ(reading.gave_up, c.gave_up) << c.what;
    EXPECT_LE(reading.reads, c.most_reads) << c.what;
    // Byte 5 of the tag holds its flags, and 80h is the one for unsynchronisation. Only those tags
    // have to be read through, so the limit below does not apply to the case that gave up on its
    // number of frames.
    if (c.gave_up && (c.head[5] & 0x80)) {
      // The bound on reading through counts from the end of the tag's 10-byte header.
      EXPECT_LE(reading.furthest, 10 + kId3v2MostReadThrough) << c.what;
    }
  }
}

TEST(Id3v2Reader, EndsOnBytesThatAreNotTheOnesAsked) {
  // The tag is 26 bytes long: 10 of its header, 10 of the frame's and 6 of text.
  Bytes file = Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1("Titel")));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
  uint64_t offset = 0;
  size_t count = 0;
  // Two wrong answers to the same question: three bytes from offset 1 instead of 4, and no bytes
  // at all from offset 26.
  for (uint64_t given : {uint64_t{1}, uint64_t{file.size()}}) {
    // Both passes use the same object, so StartId3v2 has to clear the end the first pass came to;
    // otherwise the ASSERT_TRUE below would fail in the second.
    static Id3v2Reader reader;
    // The reader is told of 100 bytes more than there are, so the file's end is no reason for it
    // to stop asking.
    StartId3v2(reader, file.size() + 100);
    TakeId3v2Bytes(reader, 0, bytes, 4);  // a short read: the rest is asked for
    ASSERT_TRUE(NextId3v2Read(reader, offset, count));
    // The four bytes taken are kept: the next read goes on behind them and does not start again at
    // 0.
    EXPECT_EQ(offset, 4u);
    // The pointer matches the offset 1, so the bytes themselves are the file's own, and only their
    // place is not the one asked for.
    TakeId3v2Bytes(reader, given, bytes + 1, given == 1 ? 3 : 0);
    // The reader ends instead of asking for the same bytes again, so a source that keeps giving
    // wrong answers cannot hold it in a loop.
    EXPECT_FALSE(NextId3v2Read(reader, offset, count)) << given;
  }
}

TEST(ChooseTags, ShowsATagWhereEitherHasOne) {
  // These bytes do not begin with "ID3", and without a trailer there is nothing else to choose
  // from.
  EXPECT_FALSE(Read("no tag at all").any);
  // A sound tag whose only text is empty counts as none, unlike the empty trailer below.
  EXPECT_FALSE(Read(Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1("")))).any);
  EXPECT_TRUE(Read(Id3v2Tag(3, Id3v2Frame(3, "TIT2", Latin1("Nur v2")))).any);
  EXPECT_TRUE(Read("", Id3v1Trailer("", "", "")).any);  // an empty trailer still shows, as ever
}

}  // namespace
