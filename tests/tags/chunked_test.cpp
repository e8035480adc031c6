// The tags of files made of chunks (WAV, AIFF and AIFF-C, DSDIFF, DSF): the reader over
// hand-made files, each edge of the formats in one table, its bound, and the reads it costs.
#include <gtest/gtest.h>

#include "tag_harness.h"

namespace {

using namespace tag_harness;

// The padding NUL is left out of a chunk's size, since the builders below take the size from the
// unpadded body: "abc" is stored as four bytes under a size of 3. A reader has to step one byte
// further than the size says after an odd body.
Bytes Padded(const Bytes& body) {
  return body.size() % 2 ? body + '\0' : body;
}

// RIFF's chunks give their sizes little-endian, AIFF's and DSDIFF's big-endian, DSDIFF's in
// eight bytes; each body is padded to an even size.
Bytes RiffChunk(const Bytes& id, const Bytes& body) {
  return id + LittleEndian(body.size(), 4) + Padded(body);
}
Bytes AiffChunk(const Bytes& id, const Bytes& body) {
  return id + BigEndian(body.size(), 4) + Padded(body);
}
Bytes DsdiffChunk(const Bytes& id, const Bytes& body) {
  return id + BigEndian(body.size(), 8) + Padded(body);
}

// The 12 bytes of the outer header and the 24 of the "fmt " chunk come first, so the chunks a case
// passes in begin at offset 36.
Bytes Wav(const Bytes& chunks) {
  return "RIFF" + LittleEndian(4 + chunks.size(), 4) + "WAVE" + RiffChunk("fmt ", Bytes(16, '\1')) +
         chunks;
}
Bytes Aiff(const Bytes& chunks, const Bytes& form = "AIFF") {
  return "FORM" + BigEndian(4 + chunks.size(), 4) + form + AiffChunk("COMM", Bytes(18, '\1')) +
         chunks;
}
Bytes Dsdiff(const Bytes& chunks) {
  return "FRM8" + BigEndian(4 + chunks.size(), 8) + "DSD " + DsdiffChunk("FVER", "\1\5\0\0") +
         chunks;
}
// The header, pointing to `pointer`, then the format chunk and the sound, then `after` at
// `tag_at`.
Bytes Dsf(uint64_t tag_at, const Bytes& after, uint64_t pointer) {
  // These fields fill the 28 bytes the header gives as its own size. The file size is worked out
  // from `tag_at` and `after`, while `pointer` is written as given, so a case can make the two
  // disagree.
  Bytes head = "DSD " + LittleEndian(28, 8) + LittleEndian(tag_at + after.size(), 8) +
               LittleEndian(pointer, 8);
  // The size of 52 counts the chunk's own header: 4 bytes of name, 8 of size and 40 of body.
  // Header and format chunk thus take 80 bytes.
  head += "fmt " + LittleEndian(52, 8) + Bytes(40, '\1');
  // For a `tag_at` of 6000 this puts in 5920 filler bytes. `tag_at` must be at least 80, or the
  // unsigned subtraction wraps round to a huge count.
  return head + Bytes(tag_at - head.size(), '\x69') + after;
}
// The ordinary file, whose header points to the place where `after` really lies.
Bytes Dsf(uint64_t tag_at, const Bytes& after) {
  return Dsf(tag_at, after, tag_at);
}

// Each text becomes a chunk of its own inside the LIST and is padded there, so an odd text does
// not shift the name of the next one.
Bytes Info(const std::vector<std::pair<Bytes, Bytes>>& texts) {
  Bytes body = "INFO";
  for (const auto& text : texts) body += RiffChunk(text.first, text.second);
  return RiffChunk("LIST", body);
}

// An ID3v2.3 tag of the three text frames, Latin-1.
Bytes Id3(const Bytes& artist, const Bytes& title, const Bytes& album) {
  return Id3v2Tag(3, Id3v2Frame(3, "TPE1", Latin1(artist)) + Id3v2Frame(3, "TIT2", Latin1(title)) +
                         Id3v2Frame(3, "TALB", Latin1(album)));
}

const Bytes kSound(5000, '\x55');  // past the first read
const Bytes kId3 = Id3("Wer", "Was", "Wo");
// Fields stand in the order artist, title, album throughout, whatever order the chunks or frames
// have in the file.
const Fields kAll = {"Wer", "Was", "Wo"};
const Fields kNone = {"", "", ""};

TEST(ChunkedReader, ReadsEachEdgeOfTheFormatsAsFarAsTheyAreSound) {
  // The order of the cases matters, because the calls below pick them by index. In the case of
  // chunks past the RIFF chunk's end, the size 4 + 24 covers "WAVE" and the "fmt " chunk only, so
  // the outer chunk ends at offset 36, just where the id3 chunk begins. In DSDIFF's case of a size
  // past the file, all 64 bits are set, so adding it to an offset would overflow.
  const std::vector<Expected> cases = {
      {"WAV: an id3 chunk after the sound",
       Wav(RiffChunk("data", kSound) + RiffChunk("id3 ", kId3)), kAll},
      {"WAV: ID3 in capitals", Wav(RiffChunk("ID3 ", kId3)), kAll},
      {"WAV: LIST/INFO's IART, INAM and IPRD, each to its NUL, UTF-8 or Latin-1",
       Wav(Info({{"ISFT", "Lavf"},
                 {"IART", Bytes("Die \xc3\x84rzte\0x", 12)},
                 {"INAM", "Gr\xfc\xdf"},
                 {"IPRD", "Wo  "}}) +
           RiffChunk("data", kSound)),
       {"Die \xc3\x84rzte", "Gr\xc3\xbc\xc3\x9f", "Wo"}},
      {"WAV: the ID3 tag rather than INFO, wherever each lies",
       Wav(Info({{"IART", "Info"}, {"INAM", "Info"}}) + RiffChunk("data", kSound) +
           RiffChunk("id3 ", Id3("Wer", "", ""))),
       {"Wer", "", ""}},
      {"WAV: INFO's names outside a LIST, or in a LIST of another form, are none",
       Wav(RiffChunk("IART", "Nein") + RiffChunk("LIST", "adtl" + RiffChunk("INAM", "Nein"))),
       kNone},
      {"WAV: an odd size padded", Wav(RiffChunk("junk", "abc") + RiffChunk("id3 ", kId3)), kAll},
      {"WAV: chunks past the RIFF chunk's end are not its own",
       "RIFF" + LittleEndian(4 + 24, 4) + "WAVE" + RiffChunk("fmt ", Bytes(16, '\1')) +
           RiffChunk("id3 ", kId3),
       kNone},
      {"WAV: the form of WAV in another outer chunk",
       "RIFX" + Wav(RiffChunk("id3 ", kId3)).substr(4), kNone},
      {"WAV: no chunk where the bytes are no chunk's name",
       Wav(Bytes("\0\0\0\0", 4) + LittleEndian(2, 4) + "xx" + RiffChunk("id3 ", kId3)), kNone},
      {"AIFF: the ID3 chunk", Aiff(AiffChunk("SSND", kSound) + AiffChunk("ID3 ", kId3)), kAll},
      {"AIFF: a lower-case id3 chunk is none", Aiff(AiffChunk("id3 ", kId3)), kNone},
      {"AIFF: AUTH and NAME where no ID3 chunk is",
       Aiff(AiffChunk("NAME", "Was") + AiffChunk("AUTH", "Wer") + AiffChunk("SSND", kSound)),
       {"Wer", "Was", ""}},
      {"AIFF-C", Aiff(AiffChunk("ID3 ", kId3), "AIFC"), kAll},
      {"DSDIFF: the ID3 chunk after the sound",
       Dsdiff(DsdiffChunk("DSD ", kSound) + DsdiffChunk("ID3 ", kId3)), kAll},
      {"DSDIFF: a size past the file ends it",
       Dsdiff("DSD " + BigEndian(~0ull, 8) + DsdiffChunk("ID3 ", kId3)), kNone},
      {"DSF: the ID3 tag where the header points", Dsf(6000, kId3), kAll},
      {"DSF: no tag where it points nowhere", Dsf(6000, kId3, 0), kNone},
      {"DSF: nor in another file's header", "DSX " + Dsf(6000, kId3).substr(4), kNone},
      {"DSF: nor where it points past the file",
       "DSD " + LittleEndian(28, 8) + LittleEndian(0, 8) + LittleEndian(1 << 20, 8) + kId3, kNone},
      {"not what its name says: an AIFF file as WAV", Aiff(AiffChunk("ID3 ", kId3)), kNone},
  };
  // Each range is half-open: 0 to 8 are WAV, 9 to 12 AIFF, 13 and 14 DSDIFF, 15 to 18 DSF. A case
  // added or removed shifts the bounds of its own group and of every group after it.
  ExpectReadings(TagFormat::kWav, {cases.begin(), cases.begin() + 9});
  ExpectReadings(TagFormat::kAiff, {cases.begin() + 9, cases.begin() + 13});
  ExpectReadings(TagFormat::kDsdiff, {cases.begin() + 13, cases.begin() + 15});
  ExpectReadings(TagFormat::kDsf, {cases.begin() + 15, cases.begin() + 19});
  // The last case holds AIFF bytes but is played as WAV, which is why it stands apart from the
  // AIFF range.
  ExpectReadings(TagFormat::kWav, {cases.begin() + 19, cases.end()});
}

TEST(ChunkedReader, PassesTheSoundUnreadAndStopsAtItsBound) {
  // 200 MiB of sound before the tag, in a sparse file: a read for the head, one for the
  // chunk after the sound.
  const uint64_t sound = 200ull << 20;
  // The outer size adds up "WAVE", the "fmt " chunk, the sound with its header and the tag with
  // its header. The sum stays below 4 GiB, so four bytes hold it.
  const Bytes head = "RIFF" + LittleEndian(4 + 24 + 8 + sound + 8 + kId3.size(), 4) + "WAVE" +
                     RiffChunk("fmt ", Bytes(16, '\1')) + "data" + LittleEndian(sound, 4);
  // The head is 44 bytes long, so the tag's chunk starts at 209715244.
  const uint64_t tag_at = head.size() + sound;
  ExpectReadings(
      TagFormat::kWav,
      {{"the sound passed over",
        PlayedFile(tag_at + 8 + kId3.size(), {{0, head}, {tag_at, RiffChunk("id3 ", kId3)}}), kAll,
        false, 2}});
  Bytes many;
  // Each of these chunks is a bare header of 8 bytes.
  for (unsigned n = 0; n < kChunkedMostChunks; ++n) many += RiffChunk("junk", "");
  // Cutting 16 bytes drops two of the empty chunks, which makes room for "fmt " and "id3 ": the
  // id3 chunk is then exactly the last one allowed. The second file keeps them all, so its tag
  // lies beyond the bound and the reader has to report that it gave up.
  ExpectReadings(TagFormat::kWav, {{"as many chunks as it follows",
                                    Wav(many.substr(16) + RiffChunk("id3 ", kId3)), kAll},
                                   {"one more", Wav(many + RiffChunk("id3 ", kId3)), kNone, true}});
}

TEST(ChunkedReader, GivesWholeFieldsAtEveryLength) {
  // Neither file holds an ID3 tag, so the fields come from the formats' own text chunks: nested in
  // a LIST for WAV, directly in the outer chunk for AIFF.
  ExpectWholeFieldsAtEveryLength(TagFormat::kWav, Wav(Info({{"IART", "Wer"}, {"INAM", "Was"}})));
  ExpectWholeFieldsAtEveryLength(TagFormat::kAiff,
                                 Aiff(AiffChunk("AUTH", "Wer") + AiffChunk("NAME", "Was")));
}

}  // namespace
