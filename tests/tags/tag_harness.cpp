/*
 * Plays a file held in memory to a tag reader and checks what comes of it. The reader asks and the
 * harness serves: after StartTags, the loop in PlayTo takes each wanted range from NextTagRead,
 * cuts it out of the file's pieces and hands it to TakeTagBytes, until the reader wants no more.
 * The counts and the fields found go into a Playing, which the Expect functions compare with what
 * a test states. The byte builders further down take no part in this loop and only compose files
 * to play.
 */
#include "tag_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace tag_harness {

namespace {

// The bytes of `file` from `offset`, `count` of them, zeros where no piece lies.
void ReadPlayed(const PlayedFile& file, uint64_t offset, size_t count, uint8_t* out) {
  std::fill(out, out + count, 0);
  for (const Piece& piece : file.pieces) {
    // Where the range asked for and the piece overlap; if they do not, `from` is not below `to`
    // and nothing is copied. For 50 bytes from 100 and a piece of 10 bytes at 120 this is 120 to
    // 130, which lands in out[20] to out[29].
    uint64_t from = std::max(offset, piece.at);
    uint64_t to = std::min(offset + count, piece.at + piece.bytes.size());
    for (uint64_t at = from; at < to; ++at) out[at - offset] = piece.bytes[at - piece.at];
  }
}

constexpr size_t kMostReads = 100000;

}  // namespace

PlayedFile::PlayedFile(const Bytes& bytes) : size(bytes.size()), pieces{Piece{0, bytes}} {}

PlayedFile::PlayedFile(uint64_t size, std::vector<Piece> pieces)
    : size(size), pieces(std::move(pieces)) {}

Playing Play(TagFormat format, const PlayedFile& file) {
  // Shared by all calls, so each run also depends on StartTags clearing what the file before it
  // left.
  static TagReader reader;
  return PlayTo(reader, format, file);
}

Playing PlayTo(TagReader& reader, TagFormat format, const PlayedFile& file) {
  static uint8_t buffer[kTagReadSize];
  StartTags(reader, format, file.size);
  Playing playing;
  uint64_t offset = 0, next_free = 0;
  size_t count = 0;
  while (NextTagRead(reader, offset, count) && playing.reads < kMostReads) {
    EXPECT_LE(offset + count, file.size) << "a read past the file's end";
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, kTagReadSize);
    // Only a reader of a footer goes back: from the file's end to its footer, then to its
    // tag's start.
    if (offset < next_free) ++playing.moves_back;
    // The expectations above only record a failure, so such a read has to be stopped here:
    // `buffer` holds no more than kTagReadSize bytes.
    if (offset + count > file.size || count > kTagReadSize) break;
    if (playing.reads == 0) {
      playing.first_offset = offset;
      playing.first_count = count;
    }
    ++playing.reads;
    playing.bytes_asked += count;
    // The end of the latest read, not of the furthest one, so reading on forwards after a jump
    // back counts no second move.
    next_free = offset + count;
    playing.furthest = std::max(playing.furthest, next_free);
    ReadPlayed(file, offset, count, buffer);
    TakeTagBytes(reader, offset, buffer, count);
  }
  EXPECT_LT(playing.reads, kMostReads) << "the reader never ends";
  EXPECT_LE(playing.moves_back, 2u) << "bytes asked for again";
  for (int field = 0; field < kTagFieldCount; ++field) {
    const TagText& text = FoundField(reader, static_cast<TagField>(field));
    playing.fields.emplace_back(text.bytes, text.size);
  }
  playing.gave_up = TagsGaveUp(reader);
  return playing;
}

void ExpectReadings(TagFormat format, const std::vector<Expected>& cases) {
  for (const Expected& c : cases) {
    Playing playing = Play(format, c.file);
    EXPECT_EQ(playing.fields, c.fields) << c.what;
    EXPECT_EQ(playing.gave_up, c.gave_up) << c.what;
    EXPECT_LE(playing.reads, c.most_reads) << c.what;
  }
}

void ExpectOneRead(TagFormat format, const Bytes& file, const Fields& fields) {
  Playing playing = Play(format, file);
  EXPECT_EQ(playing.fields, fields);
  EXPECT_EQ(playing.reads, 1u);
  EXPECT_EQ(playing.first_offset, 0u);
  EXPECT_EQ(playing.first_count, kTagReadSize);
}

Bytes BigEndian(uint64_t value, int count) {
  Bytes out;
  for (int i = count - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

Bytes LittleEndian(uint64_t value, int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

Bytes LittleEndian32(uint32_t value) {
  return LittleEndian(value, 4);
}

Bytes Id3v2Tag(int version, const Bytes& frames, uint8_t flags, int64_t size) {
  return Bytes("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
         Syncsafe(static_cast<uint32_t>(size >= 0 ? size : static_cast<int64_t>(frames.size()))) +
         frames;
}

Bytes Syncsafe(uint32_t value) {
  Bytes out;
  // Seven bits to a byte, the top bit clear: 257 is 2 * 128 + 1 and becomes 00 00 02 01. Bits
  // above the lowest 28 are dropped.
  for (int i = 3; i >= 0; --i) out += static_cast<char>(value >> (7 * i) & 0x7F);
  return out;
}

Bytes Id3v2Frame(int version, const Bytes& name, const Bytes& body, uint8_t flags, FrameSizes sizes,
                 int64_t size) {
  uint32_t n = static_cast<uint32_t>(size >= 0 ? size : static_cast<int64_t>(body.size()));
  if (version == 2) return name + BigEndian(n, 3) + body;
  // A size of 200 is 00 00 01 48 syncsafe and 00 00 00 C8 plain; below 128 the two are the same.
  Bytes size_bytes = version == 4 && sizes == FrameSizes::kStandard ? Syncsafe(n) : BigEndian(n, 4);
  return name + size_bytes + '\0' + static_cast<char>(flags) + body;
}

Bytes Latin1(const Bytes& text) {
  return Bytes(1, '\0') + text;
}

Bytes Utf8(const Bytes& text) {
  return Bytes(1, '\3') + text;
}

Bytes Id3v1Trailer(const Bytes& title, const Bytes& artist, const Bytes& album) {
  // A text longer than 30 bytes would make the subtraction wrap round, so callers must keep to 30.
  // With that, 3 + 3 * 30 + 35 gives the trailer's 128 bytes.
  auto field = [](const Bytes& text) { return text + Bytes(30 - text.size(), '\0'); };
  return "TAG" + field(title) + field(artist) + field(album) + Bytes(35, '\0');
}

Bytes CommentBytes(const std::vector<Bytes>& comments, const Bytes& vendor) {
  Bytes out = LittleEndian32(static_cast<uint32_t>(vendor.size())) + vendor +
              LittleEndian32(static_cast<uint32_t>(comments.size()));
  for (const Bytes& comment : comments) {
    out += LittleEndian32(static_cast<uint32_t>(comment.size())) + comment;
  }
  return out;
}

void ExpectWholeFieldsAtEveryLength(TagFormat format, const Bytes& file) {
  const Fields whole = Play(format, file).fields;
  Fields before(whole.size());
  for (size_t length = 0; length < file.size(); ++length) {
    Playing playing = Play(format, file.substr(0, length));
    for (size_t field = 0; field < whole.size(); ++field) {
      const std::string& text = playing.fields[field];
      EXPECT_TRUE(text.empty() || text == whole[field]) << length << ": " << text;
      // `before` holds the fields at the length one byte shorter; a field that was there then must
      // not be gone now.
      if (!before[field].empty()) EXPECT_FALSE(text.empty()) << length << ": field " << field;
      before[field] = text;
    }
    EXPECT_FALSE(playing.gave_up) << length;
  }
}

}  // namespace tag_harness
