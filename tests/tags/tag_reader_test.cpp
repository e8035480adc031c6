// The one front for every tag reader: the format a name says, and a file whose bytes are
// not what its name says.
#include <gtest/gtest.h>

#include <cstring>

#include "tag_harness.h"
#include "tags/tagged_files.h"

namespace {

using namespace tag_harness;

// Each name goes to TagFormatOfName and to IsMp3Name, which must agree on what is an MP3. A bare
// "mp3" without a dot counts as one, while bare "flac" and "spx" give kNone, and only the last
// ending counts: "e.mp3.txt" is none.
TEST(TagFormatOfName, SaysTheFormatByTheEndingInAnyCase) {
  struct Case {
    const char* name;
    TagFormat format;
  } cases[] = {
      {"a.mp3", TagFormat::kMp3},
      {"A.MP3", TagFormat::kMp3},
      {"mp3", TagFormat::kMp3},
      {"b.flac", TagFormat::kFlac},
      {"B.FlAc", TagFormat::kFlac},
      {"c.ogg", TagFormat::kOgg},
      {"c.OGA", TagFormat::kOgg},
      {"c.Opus", TagFormat::kOgg},
      {"c.SpX", TagFormat::kOgg},
      {"d.m4a", TagFormat::kMp4},
      {"d.M4B", TagFormat::kMp4},
      {"d.m4R", TagFormat::kMp4},
      {"d.mp4", TagFormat::kMp4},
      {"e.wav", TagFormat::kWav},
      {"e.AIF", TagFormat::kAiff},
      {"e.aiff", TagFormat::kAiff},
      {"e.Aifc", TagFormat::kAiff},
      {"e.dff", TagFormat::kDsdiff},
      {"e.DSF", TagFormat::kDsf},
      {"e.wv", TagFormat::kWavPack},
      {"e.APE", TagFormat::kMonkeysAudio},
      {"e.mpc", TagFormat::kMusepack},
      {"e.ofr", TagFormat::kOptimFrog},
      {"e.OFS", TagFormat::kOptimFrog},
      {"e.tak", TagFormat::kTak},
      {"e.tta", TagFormat::kTrueAudio},
      {"e.WMA", TagFormat::kAsf},
      {"e.asf", TagFormat::kAsf},
      {"ewv", TagFormat::kNone},
      {"e.wave", TagFormat::kNone},
      {"flac", TagFormat::kNone},
      {"e.mp", TagFormat::kNone},
      {"e.mp3.txt", TagFormat::kNone},
      {"e.m\x14"
       "a",
       TagFormat::kNone},  // 14h | 20h is 34h: only letters ignore their case
      {"e.\xcd\xd0\x33", TagFormat::kNone},
      {"e.m4", TagFormat::kNone},
      {"", TagFormat::kNone},
      {"e.ogv", TagFormat::kNone},
      {"e.wspx", TagFormat::kNone},
      {"spx", TagFormat::kNone},
  };
  for (const Case& c : cases) {
    Text name{c.name, std::strlen(c.name)};
    EXPECT_EQ(TagFormatOfName(name), c.format) << c.name;
    EXPECT_EQ(IsMp3Name(name), c.format == TagFormat::kMp3) << c.name;
  }
}

TEST(TagReader, GivesNoFieldsWhereTheBytesAreNotWhatTheNameSays) {
  const Bytes comment = CommentBytes({"TITLE=Was"});
  // A FLAC file of one metadata block: 84h is the flag of the last block (80h) with type 4, a
  // Vorbis comment, and the block's length follows in three big-endian bytes.
  const Bytes flac = "fLaC\x84" + BigEndian(comment.size(), 3) + comment + Bytes(5000, '\0');
  // Shows that the file does give a title when read as FLAC; without this the empty fields below
  // would prove nothing.
  ASSERT_EQ(Play(TagFormat::kFlac, flac).fields[kTitleField], "Was");
  for (TagFormat other : {TagFormat::kMp3, TagFormat::kOgg, TagFormat::kMp4, TagFormat::kNone}) {
    Playing playing = Play(other, flac);
    EXPECT_EQ(playing.fields, Fields({"", "", ""})) << static_cast<int>(other);
    EXPECT_LE(playing.reads, 1u);
  }
  EXPECT_EQ(Play(TagFormat::kNone, flac).reads, 0u);
}

// After the first four bytes the reader wants offset 4. It then gets no bytes, or three that end
// at 4, or ten that begin at 5, and each time must ask for nothing more instead of taking them for
// its own.
TEST(TagReader, EndsOnBytesThatAreNotTheOnesAsked) {
  static TagReader reader;
  const uint8_t bytes[16] = {};
  struct Given {
    uint64_t offset;
    size_t got;
  } givens[] = {{4, 0}, {1, 3}, {5, 10}};  // none, the bytes before, the bytes after
  for (TagFormat format : {TagFormat::kFlac, TagFormat::kOgg, TagFormat::kMp4}) {
    for (const Given& given : givens) {
      StartTags(reader, format, 1000);
      // A beginning that leaves each reader needing more: the marker of FLAC or Ogg, or for MP4
      // the first half of a box's eight-byte header.
      const Bytes head = format == TagFormat::kFlac  ? "fLaC"
                         : format == TagFormat::kOgg ? "OggS"
                                                     : Bytes(4, '\0');
      TakeTagBytes(reader, 0, reinterpret_cast<const uint8_t*>(head.data()), 4);  // a short read
      uint64_t offset = 0;
      size_t count = 0;
      // An ASSERT, as the offset below means nothing if no read is wanted.
      ASSERT_TRUE(NextTagRead(reader, offset, count));
      EXPECT_EQ(offset, 4u);
      TakeTagBytes(reader, given.offset, bytes, given.got);
      EXPECT_FALSE(NextTagRead(reader, offset, count))
          << static_cast<int>(format) << " " << given.offset;
    }
  }
}

}  // namespace
