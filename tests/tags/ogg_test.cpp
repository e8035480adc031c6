// The tags of an Ogg Vorbis or Opus file: the reader over hand-made files, each edge of
// the format in one table, its bounds, and the reads it costs.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "tag_harness.h"

namespace {

using namespace tag_harness;

// The value is arbitrary; it only has to differ from the 77 of the foreign stream below.
constexpr uint32_t kSerial = 0x1234;

// A page of `serial` whose segment table gives `lacing` and whose body is `body`.
Bytes Page(uint32_t serial, const std::vector<uint8_t>& lacing, const Bytes& body,
           uint8_t header_type = 0) {
  // The fixed header is 27 bytes, and the lacing values follow it. Sequence number and checksum
  // stay zero, so the expected fields need a reader that insists on neither. The lacing count is
  // one byte, so a page can take at most 255 segments. `lacing` is not compared with `body`, which
  // lets a case promise more bytes than it gives.
  Bytes page = Bytes("OggS\0", 5) + static_cast<char>(header_type) + Bytes(8, '\0') +
               LittleEndian32(serial) + LittleEndian32(0) + LittleEndian32(0) +
               static_cast<char>(lacing.size());
  for (uint8_t value : lacing) page += static_cast<char>(value);
  return page + body;
}

// `pages` as a writer lays them out: each stream's pages numbered from 0, each marked as
// continuing a packet where the stream's page before it ended inside one. Bytes that are
// no page, and those after them, stay as they are.
Bytes Laid(Bytes pages) {
  std::map<uint32_t, std::pair<uint32_t, bool>> streams;  // the next number, a packet open
  for (size_t at = 0; at + 27 <= pages.size() && pages.compare(at, 4, "OggS") == 0;) {
    const uint8_t* h = reinterpret_cast<const uint8_t*>(pages.data() + at);
    size_t segments = h[26], body = 0;
    if (at + 27 + segments > pages.size()) break;
    for (size_t i = 0; i < segments; ++i) body += h[27 + i];
    uint32_t serial = h[14] | h[15] << 8 | h[16] << 16 | static_cast<uint32_t>(h[17]) << 24;
    auto& [sequence, open] = streams[serial];
    pages.replace(at + 18, 4, LittleEndian32(sequence++));
    pages[at + 5] = static_cast<char>((h[5] & ~1) | (open ? 1 : 0));
    if (segments > 0) open = h[27 + segments - 1] == 255;
    at += 27 + segments + body;
  }
  return pages;
}

// The lacing values of a packet: 255 for each whole 255 bytes, then the rest (0 included).
std::vector<uint8_t> Lacing(size_t size) {
  // A value below 255 ends a packet, so a size that 255 divides needs a closing 0: 600 gives 255,
  // 255, 90, while 255 gives 255, 0.
  std::vector<uint8_t> lacing(size / 255, 255);
  lacing.push_back(static_cast<uint8_t>(size % 255));
  return lacing;
}

// The pages of one stream: the first packet alone on the first page, as Vorbis and Opus
// have it, the others after it on pages of at most `most_segments` segments each.
Bytes Stream(const std::vector<Bytes>& packets, size_t most_segments = 255,
             uint32_t serial = kSerial) {
  Bytes pages = Page(serial, Lacing(packets[0].size()), packets[0], 2);
  std::vector<uint8_t> lacing;
  Bytes body;
  for (size_t i = 1; i < packets.size(); ++i) {
    for (uint8_t value : Lacing(packets[i].size())) lacing.push_back(value);
    body += packets[i];
  }
  size_t taken = 0;
  for (size_t from = 0; from < lacing.size(); from += most_segments) {
    std::vector<uint8_t> part(lacing.begin() + from,
                              lacing.begin() + std::min(lacing.size(), from + most_segments));
    size_t size = 0;
    for (uint8_t value : part) size += value;
    pages += Page(serial, part, body.substr(taken, size));
    taken += size;
  }
  return Laid(pages);
}

// Only the magic is real here; the rest is filler up to 30 bytes for Vorbis and 19 for Opus.
const Bytes kVorbisId = "\x01vorbis" + Bytes(23, '\x01');
const Bytes kOpusId = "OpusHead" + Bytes(11, '\x01');
const Bytes kSetup = "\x05vorbis" + Bytes(300, '\x05');
// The first page holds two packets of 200 bytes, the second one of 155, the rest of 5000 by 255.
// The filler never spells "OggS", which PagesIn counts on.
const Bytes kSound = Page(kSerial, {200, 200}, Bytes(400, '\xFF')) +
                     Page(kSerial, Lacing(5000 % 255), Bytes(5000 % 255, '\xFF'));

// The closing byte is the framing bit that ends a Vorbis comment header; Opus has none, so
// OpusTags leaves it out.
Bytes VorbisTags(const std::vector<Bytes>& comments, const Bytes& vendor = "tolvane test") {
  return "\x03vorbis" + CommentBytes(comments, vendor) + "\x01";
}
Bytes OpusTags(const std::vector<Bytes>& comments) {
  return "OpusTags" + CommentBytes(comments);
}

Bytes Vorbis(const std::vector<Bytes>& comments, size_t most_segments = 255) {
  return Laid(Stream({kVorbisId, VorbisTags(comments), kSetup}, most_segments) + kSound +
              Bytes(5000, '\0'));
}

const std::vector<Bytes> kAll = {"ARTIST=Wer", "TITLE=Was", "ALBUM=Wo"};
const Fields kAllFields = {"Wer", "Was", "Wo"};
const Fields kNone = {"", "", ""};

TEST(OggReader, ReadsEachEdgeOfTheFormatAsFarAsItIsSound) {
  const Bytes long_vendor(600, 'v');  // the comments begin in the third segment
  const Bytes tags = VorbisTags(kAll);
  std::vector<Expected> cases = {
      {"Vorbis", Vorbis(kAll), kAllFields},
      {"Opus", Stream({kOpusId, OpusTags(kAll)}) + kSound, kAllFields},
      {"keys in any case, several values, other keys beside",
       Vorbis({"artist=Eins", "Title=Was", "ARTIST=Zwei ", "ALBUMARTIST=x", "album=Wo", "ARTIST="}),
       {"Eins / Zwei", "Was", "Wo"}},
      {"a key that only begins with a wanted one is another key",
       Vorbis({"TITLE1=Wrong", "TITLE=Right", "ARTIST=A", "ALBU=Nein"}),
       {"A", "Right", ""}},
      {"a packet continued by lacing values of 255 within its page",
       Stream({kVorbisId, VorbisTags(kAll, long_vendor)}) + kSound, kAllFields},
      {"a packet of 255 bytes ended by a lacing value of 0",
       Stream({kVorbisId, VorbisTags(kAll, Bytes(255 - tags.size() + 12, 'v'))}) + kSound,
       kAllFields},
      {"a comment split across pages, a page of one segment each",
       Stream({kVorbisId,
               VorbisTags({"ARTIST=" + Bytes(300, 'a'), "TITLE=Was", "ALBUM=Wo"}, Bytes(250, 'v'))},
              1),
       {Bytes(200, 'a'), "Was", "Wo"}},
      {"the comment header beginning on the identification's page",
       Page(kSerial, {static_cast<uint8_t>(kVorbisId.size()), static_cast<uint8_t>(tags.size())},
            kVorbisId + tags),
       kAllFields},
      {"pages of no segments between",
       Page(kSerial, Lacing(kVorbisId.size()), kVorbisId) + Page(kSerial, {}, "") +
           Page(kSerial, {}, "") + Page(kSerial, Lacing(tags.size()), tags),
       kAllFields},
      {"another stream's pages between, passed over",
       Page(kSerial, Lacing(kVorbisId.size()), kVorbisId) +
           Page(77, Lacing(VorbisTags({"ARTIST=Falsch"}).size()), VorbisTags({"ARTIST=Falsch"})) +
           Page(kSerial, Lacing(tags.size()), tags),
       kAllFields},
      {"the comment header's end before its count's comments: those there kept",
       Stream({kVorbisId, "\x03vorbis" + LittleEndian32(0) + LittleEndian32(5) + LittleEndian32(9) +
                              "TITLE=Was" + LittleEndian32(9)}) +
           kSound,
       {"", "Was", ""}},
      {"a comment's length past the comment header: those before kept",
       Stream({kVorbisId, "\x03vorbis" + LittleEndian32(0) + LittleEndian32(2) + LittleEndian32(9) +
                              "TITLE=Was" + LittleEndian32(100) + "ARTIST=Wer"}) +
           kSound,
       {"", "Was", ""}},
      {"a page's body past the file: the comments before the end kept",
       Page(kSerial, Lacing(kVorbisId.size()), kVorbisId) + Page(kSerial, {255, 255, 255}, tags),
       kAllFields},
      {"no page where the next should begin: the comments before kept",
       Stream({kVorbisId, VorbisTags({"TITLE=Was", "ARTIST=" + Bytes(300, 'a')}, "v")}, 1)
               .substr(0, kVorbisId.size() + 28 + 28 + 255) +
           "garbage" + Bytes(300, 'g'),
       {"", "Was", ""}},
      {"a file that is no Ogg file", "OggX" + Vorbis(kAll).substr(4), kNone},
      {"a page of another version", Vorbis(kAll).replace(4, 1, "\1"), kNone},
      {"a second packet that is no comment header: Theora's",
       Stream({"\x80theora" + Bytes(30, 't'), "\x81theora" + CommentBytes(kAll)}), kNone},
      {"FLAC in Ogg of a mapping version other than 1",
       Stream({"\x7F"
               "FLAC" +
                   Bytes(30, 'f'),
               "\x84" + tags}),
       kNone},
      {"Opus's magic cut short", Stream({kOpusId, "OpusTag"}) + kSound, kNone},
  };
  for (Expected& c : cases) c.file = PlayedFile(Laid(c.file.pieces[0].bytes));
  ExpectReadings(TagFormat::kOgg, cases);
}

const Bytes kSpeexId = "Speex   " + Bytes(72, '\x01');
const Bytes kTheoraId = "\x80theora" + Bytes(35, 't');
// A metadata block, and FLAC in Ogg's identification header: the magic, the mapping's
// version 1.0, the count of header packets after it, "fLaC" and the STREAMINFO block.
Bytes Block(uint8_t type, const Bytes& body) {
  return static_cast<char>(type) + BigEndian(body.size(), 3) + body;
}
Bytes FlacId(uint8_t major = 1) {
  return "\x7F"
         "FLAC" +
         Bytes{static_cast<char>(major), 0} + BigEndian(1, 2) + "fLaC" + Block(0, Bytes(34, 's'));
}
const Bytes kFlacComment = Block(kFlacVorbisCommentBlock, CommentBytes(kAll));
const Bytes kFlacFrame = "\xFF\xF8" + Bytes(300, 'f');

TEST(OggReader, ReadsTheAudioStreamOfSpeexAndFlacAndOfFilesWithVideo) {
  const Bytes theora_tags = "\x81theora" + CommentBytes({"ARTIST=Falsch", "TITLE=Video"});
  const Bytes vorbis_tags = VorbisTags(kAll);
  const Bytes video_page = Page(77, Lacing(theora_tags.size()), theora_tags);
  // Theora's first, then Vorbis's, their header pages woven, as a muxer writes them.
  auto with_video = [&](const Bytes& first_ident) {
    return Page(77, Lacing(first_ident.size()), first_ident, 2) +
           Page(kSerial, Lacing(kVorbisId.size()), kVorbisId, 2) + video_page +
           Page(kSerial, Lacing(vorbis_tags.size()), vorbis_tags) + kSound;
  };
  const std::vector<Bytes> covered = {"METADATA_BLOCK_PICTURE=" + Bytes(3000, 'Q'), "ARTIST=Wer",
                                      "TITLE=Was", "ALBUM=Wo"};
  std::vector<Expected> cases = {
      {"Speex: its second packet is the comment", Stream({kSpeexId, CommentBytes(kAll)}) + kSound,
       kAllFields},
      {"Speex, a cover first, a page of one segment each",
       Stream({kSpeexId, CommentBytes(covered)}, 1) + kSound, kAllFields},
      {"Speex's comment cut short: those before kept",
       Stream({kSpeexId, CommentBytes(kAll).substr(0, 47)}) + kSound,
       {"Wer", "Was", ""}},
      {"FLAC: the comment block after the identification",
       Stream({FlacId(), kFlacComment, kFlacFrame}) + kSound, kAllFields},
      {"FLAC: other blocks before the comment passed over",
       Stream({FlacId(), Block(1, Bytes(400, '\0')), Block(2, "appl" + Bytes(700, 'a')),
               Block(kFlacVorbisCommentBlock | kFlacLastBlock, CommentBytes(covered)), kFlacFrame},
              1) +
           kSound,
       kAllFields},
      {"FLAC: no comment before the last block",
       Stream({FlacId(), Block(1 | kFlacLastBlock, Bytes(10, '\0')), kFlacComment}) + kSound,
       kNone},
      {"FLAC: no comment before the frames",
       Stream({FlacId(), Block(1, Bytes(10, '\0')), kFlacFrame, kFlacComment}) + kSound, kNone},
      {"FLAC: a block shorter than its header, then the comment",
       Stream({FlacId(), "\x01\0", kFlacComment}) + kSound, kAllFields},
      {"FLAC of mapping version 2", Stream({FlacId(2), kFlacComment}) + kSound, kNone},
      {"a video stream first: the audio stream's comment", with_video(kTheoraId), kAllFields},
      {"a skeleton stream first", with_video("fishead" + Bytes(57, '\0')), kAllFields},
      {"a first packet of another stream shorter than any magic, another packet after it",
       Page(77, {3, 30}, "\x01vo" + kVorbisId.substr(0, 30), 2) + Stream({kVorbisId, vorbis_tags}) +
           kSound,
       kAllFields},
      {"a video stream only", Stream({kTheoraId, theora_tags}, 1, 77) + kSound, kNone},
  };
  for (Expected& c : cases) c.file = PlayedFile(Laid(c.file.pieces[0].bytes));
  ExpectReadings(TagFormat::kOgg, cases);
}

TEST(OggReader, StopsAtTheFirstFrameOfFlacWithoutAComment) {
  // Pages of frames far beyond the first read are not looked at.
  Bytes frames;
  for (int i = 0; i < 20; ++i)
    frames += Page(kSerial, Lacing(kFlacFrame.size()), kFlacFrame) +
              Page(77, Lacing(5000 % 255), Bytes(5000 % 255, 'v'));
  Bytes file = Laid(Stream({FlacId(), Block(1, Bytes(10, '\0'))}) + frames);
  Playing playing = Play(TagFormat::kOgg, file);
  EXPECT_EQ(playing.fields, kNone);
  EXPECT_FALSE(playing.gave_up);
  EXPECT_EQ(playing.reads, 1u);
}

// The pages of a file laid out by Laid, one by one.
std::vector<Bytes> PagesOf(const Bytes& file) {
  std::vector<Bytes> pages;
  for (size_t at = 0; at < file.size();) {
    size_t segments = static_cast<uint8_t>(file[at + 26]), size = 27 + segments;
    for (size_t i = 0; i < segments; ++i) size += static_cast<uint8_t>(file[at + 27 + i]);
    pages.push_back(file.substr(at, size));
    at += size;
  }
  return pages;
}

Bytes Joined(const std::vector<Bytes>& pages) {
  Bytes file;
  for (const Bytes& page : pages) file += page;
  return file;
}

TEST(OggReader, NamesAFileWhosePagesOfTheCommentDoNotFollowEachOther) {
  // The identification header's page, then the comment header over pages of 255 bytes: the
  // title on the first, the artist's value from the first to the fifth.
  const std::vector<Bytes> pages = PagesOf(Stream(
      {kVorbisId, VorbisTags({"TITLE=Was", "ARTIST=" + Bytes(1000, 'a'), "ALBUM=Wo"}, "v")}, 1));
  ASSERT_GE(pages.size(), 5u);
  const Fields whole = {Bytes(200, 'a'), "Was", "Wo"}, before = {"", "Was", ""};
  auto changed = [&](auto change) {
    std::vector<Bytes> changed_pages = pages;
    change(changed_pages);
    return Joined(changed_pages) + kSound;
  };
  const std::vector<Expected> cases = {
      {"as laid out", Joined(pages) + kSound, whole},
      {"a page repeated", changed([](std::vector<Bytes>& p) { p.insert(p.begin() + 2, p[2]); }),
       before, true},
      {"a page lost", changed([](std::vector<Bytes>& p) { p.erase(p.begin() + 3); }), before, true},
      {"two pages swapped", changed([](std::vector<Bytes>& p) { std::swap(p[2], p[3]); }), before,
       true},
      {"a page within the packet not marked as continuing it",
       changed([](std::vector<Bytes>& p) { p[3][5] = 0; }), before, true},
      {"the comment's pages numbered on after a gap from the identification's",
       changed([](std::vector<Bytes>& p) {
         for (size_t i = 1; i < p.size(); ++i) p[i].replace(18, 4, LittleEndian32(7 + i));
       }),
       whole},
      {"the comment's first page marked as continuing, where no packet is open",
       changed([](std::vector<Bytes>& p) { p[1][5] = 1; }), whole},
  };
  ExpectReadings(TagFormat::kOgg, cases);
}

TEST(OggReader, AsksOnlyTheFirstReadWhereTheTagsLieInTheFirstKiB) {
  // The comments end at byte 155 here and at byte 142 in the Opus file, so neither the setup
  // header nor the sound may cost a second read.
  ExpectOneRead(TagFormat::kOgg, Vorbis(kAll), kAllFields);
  ExpectOneRead(TagFormat::kOgg, Stream({kOpusId, OpusTags(kAll)}) + Bytes(9000, 0), kAllFields);
}

// `count` pages of no segments, which cost nothing but their headers.
Bytes EmptyPages(size_t count) {
  Bytes pages;
  for (size_t i = 0; i < count; ++i) pages += Page(kSerial, {}, "");
  return pages;
}

size_t PagesIn(const Bytes& file) {
  size_t pages = 0;
  // This counts the magic wherever it stands, so a body that contained it would be counted as a
  // page too.
  for (size_t at = file.find("OggS"); at != Bytes::npos; at = file.find("OggS", at + 1)) ++pages;
  return pages;
}

TEST(OggReader, FollowsPagesAndCommentsWhereverTheFilePutsThemWithinItsOwnBounds) {
  // A cover of 5 MiB first, in base64 as METADATA_BLOCK_PICTURE holds it, on pages of the
  // most segments a page has or of the 16 libogg fills to about 4 KiB.
  const Bytes cover = "METADATA_BLOCK_PICTURE=" + Bytes((5 << 20) / 3 * 4, 'Q');
  const std::vector<Bytes> covered = {cover, "ARTIST=Wer", "TITLE=Was", "ALBUM=Wo"};
  const Bytes ident = Page(kSerial, Lacing(kVorbisId.size()), kVorbisId);
  const Bytes tags = Page(kSerial, Lacing(VorbisTags(kAll).size()), VorbisTags(kAll));
  std::vector<Bytes> one_more(kVorbisMostComments, "COMMENT=");
  one_more.insert(one_more.begin(), "ARTIST=Vorn");
  one_more.push_back("TITLE=Zu weit");
  std::vector<Expected> cases = {
      {"a cover of 5 MiB first, pages of 255 segments", Vorbis(covered), kAllFields, false},
      {"a cover of 5 MiB first, pages of about 4 KiB", Vorbis(covered, 16), kAllFields, false},
      {"as many pages as it follows, the comment header on the last",
       ident + EmptyPages(kOggMostPages - 2) + tags, kAllFields, false},
      {"one page more than it follows", ident + EmptyPages(kOggMostPages - 1) + tags, kNone, true},
      {"one comment more than it follows: those before the bound kept",
       Vorbis(one_more, 16),
       {"Vorn", "", ""},
       true},
  };
  // A read for each page header, the last of which holds the tags.
  for (Expected& c : cases) {
    c.file = PlayedFile(Laid(c.file.pieces[0].bytes));
    c.most_reads = PagesIn(c.file.pieces[0].bytes);
  }
  ExpectReadings(TagFormat::kOgg, cases);
}

TEST(OggReader, GivesOnlyWholeFieldsOfAFileCutAtAnyLength) {
  // A vendor of 200 bytes makes the comment packet 255 long. At one segment a page, the closing
  // lacing value of 0 stands on a page of its own, so some cuts leave all the comments there but
  // not the end of their packet.
  ExpectWholeFieldsAtEveryLength(
      TagFormat::kOgg, Stream({kVorbisId, VorbisTags(kAll, Bytes(200, 'v'))}, 1) + kSound);
}

}  // namespace
