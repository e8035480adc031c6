#include "tags/ogg.h"

#include "tags/byte_order.h"
#include "tags/flac.h"
#include "tags/tag_reads.h"

namespace {

enum Phase : uint8_t { kPageHeader, kSegmentTable, kPageBody };

// How a stream's first packet, its identification header, begins, and how the packet
// begins that holds the comment after it: in Speex the comment begins the packet, in FLAC
// a metadata block header of 4 bytes does (see TakeFlacBlockHeader).
struct Codec {
  const char* ident;
  uint8_t ident_size;
  const char* comment;
  uint8_t comment_size;
};
enum CodecIndex : uint8_t { kVorbis, kOpus, kSpeex, kFlac, kNoCodecYet };
constexpr Codec kCodecs[] = {
    {"\x01vorbis", 7, "\x03vorbis", 7},
    {"OpusHead", 8, "OpusTags", 8},
    {"Speex   ", 8, "", 0},
    {"\x7F"
     "FLAC\x01",
     6, "", 4},  // the mapping's major version, 1, after its magic
};

constexpr uint8_t kContinued = 0x01;  // of a page's header type: its first packet began before

void Want(OggReader& r, Phase phase, size_t count) {
  r.phase = phase;
  r.held_size = 0;
  r.held_wanted = count;
}

void GiveUp(OggReader& r) {
  r.gave_up = true;
  r.done = true;
}

// Whether a page of the stream read is the one that should come next: numbered one past
// the page before it, and marked as continuing a packet where the page before left one
// open. From the identification header's page to the next, the number is not looked at:
// readers find that header wherever it lies and read the comment from the pages after it.
// A page repeated, lost or put in out of order would have the comment read wrong.
bool FitsTheStream(OggReader& r, const uint8_t* h) {
  bool continued = h[5] & kContinued;
  bool fits = r.stream_pages < 2 || r.page_sequence == r.next_sequence;
  if (r.packet_open && !continued) fits = false;
  ++r.stream_pages;
  r.next_sequence = r.page_sequence + 1;
  return fits;
}

bool Choosing(const OggReader& r) {
  return r.codec == kNoCodecYet;
}

void TakePageHeader(OggReader& r) {
  const uint8_t* h = r.held;
  if (h[0] != 'O' || h[1] != 'g' || h[2] != 'g' || h[3] != 'S' || h[4] != 0) {
    r.done = true;  // no page where one should begin: the stream is lost
    return;
  }
  if (r.pages == kOggMostPages) return GiveUp(r);
  ++r.pages;
  r.page_serial = LittleEndian32(h + 14);
  r.page_sequence = LittleEndian32(h + 18);
  r.other_stream = !Choosing(r) && r.page_serial != r.serial;
  if (!Choosing(r) && !r.other_stream && !FitsTheStream(r, h)) return GiveUp(r);
  r.segments = h[26];
  if (r.segments == 0) return Want(r, kPageHeader, kOggPageHeaderSize);
  Want(r, kSegmentTable, r.segments);
}

// Passes over the page's bytes from the segment being read on, and what was taken of the
// bytes its first packet begins with.
void PassPage(OggReader& r) {
  r.magic_size = 0;
  r.at += r.segment_rest;
  for (size_t i = r.segment + 1u; i < r.segments; ++i) r.at += r.held[i];
  r.segment_rest = 0;
  Want(r, kPageHeader, kOggPageHeaderSize);
}

void TakeSegmentTable(OggReader& r) {
  r.segment = 0;
  r.segment_rest = r.held[0];
  if (r.other_stream) return PassPage(r);
  r.packet_open = r.held[r.segments - 1] == 255;
  r.phase = kPageBody;
}

// A packet of the stream read has ended: its identification header, or a packet after
// it. The packet after the identification header ends the reading, whether it held the
// comment or not; in FLAC the packets after it do until one holds the comment or is the
// last block.
void EndPacket(OggReader& r) {
  bool ends = r.in_comment || (r.past_ident && (r.codec != kFlac || r.last_block));
  if (ends) {
    r.done = true;
    return;
  }
  r.past_ident = true;
  r.pass_packet = false;
  r.magic_size = 0;
  r.in_comment = kCodecs[r.codec].comment_size == 0;
}

// A lacing value below 255 ends the packet with its segment. While no stream is chosen, a
// page whose first packet ended without an identification header is passed over.
void EndSegment(OggReader& r) {
  bool packet_ends = r.held[r.segment] < 255;
  if (packet_ends && Choosing(r)) return PassPage(r);
  ++r.segment;
  if (packet_ends) EndPacket(r);
  if (r.done) return;
  if (r.segment == r.segments) return Want(r, kPageHeader, kOggPageHeaderSize);
  r.segment_rest = r.held[r.segment];
}

bool Same(const uint8_t* bytes, const char* magic, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != static_cast<uint8_t>(magic[i])) return false;
  }
  return true;
}

// The page's first packet is the identification header of one of the four, or the page
// is of another stream (a video's) and passed over.
void TakeIdentByte(OggReader& r) {
  for (uint8_t codec = 0; codec < kNoCodecYet; ++codec) {
    const Codec& c = kCodecs[codec];
    if (r.magic_size != c.ident_size || !Same(r.magic, c.ident, c.ident_size)) continue;
    r.codec = codec;
    r.serial = r.page_serial;
    r.stream_pages = 1;
    r.next_sequence = r.page_sequence + 1;
    r.pass_packet = true;
    return;
  }
  if (r.magic_size == sizeof r.magic) PassPage(r);
}

// A metadata block's header: the VORBIS_COMMENT block is read, any other passed over. A
// frame's first byte, FFh, reads as the header of a last block, so that the first frame
// after the metadata ends the reading too.
void TakeFlacBlockHeader(OggReader& r) {
  uint8_t type = r.magic[0] & ~kFlacLastBlock;
  r.last_block = r.magic[0] & kFlacLastBlock;
  r.in_comment = type == kFlacVorbisCommentBlock;
  r.pass_packet = !r.in_comment;
}

void TakeCommentMagicByte(OggReader& r) {
  const Codec& c = kCodecs[r.codec];
  if (r.magic_size < c.comment_size) return;
  if (r.codec == kFlac) return TakeFlacBlockHeader(r);
  r.in_comment = Same(r.magic, c.comment, c.comment_size);
  r.done = !r.in_comment;
}

// Moves on where no byte of the file is needed: past a segment's end, over the bytes of a
// packet passed over, or over those the comment wants passed over. Where it moves to may
// lie past the bytes given. False where the next step needs bytes.
bool PassUnread(OggReader& r) {
  if (r.segment_rest == 0) {
    EndSegment(r);
  } else if (r.pass_packet) {
    r.at += r.segment_rest;
    r.segment_rest = 0;
  } else if (r.in_comment && r.comment.skip > 0) {
    uint64_t passed = PassCommentBytes(r.comment, r.segment_rest);
    r.at += passed;
    r.segment_rest -= static_cast<uint32_t>(passed);
  } else {
    return false;
  }
  return true;
}

// The bytes a packet begins with, then the comment itself.
void TakePacketBytes(OggReader& r, const uint8_t* bytes, size_t ready) {
  if (!r.in_comment) {
    r.magic[r.magic_size++] = bytes[0];
    ++r.at;
    --r.segment_rest;
    return Choosing(r) ? TakeIdentByte(r) : TakeCommentMagicByte(r);
  }
  VorbisComment& c = r.comment;
  size_t used = TakeCommentBytes(c, bytes, ready < r.segment_rest ? ready : r.segment_rest);
  r.at += used;
  r.segment_rest -= static_cast<uint32_t>(used);
  if (c.done) {
    r.done = true;
    r.gave_up = c.gave_up;
  }
}

}  // namespace

void StartOgg(OggReader& r, uint64_t file_size) {
  StartVorbisComment(r.comment);
  r.done = file_size < kOggPageHeaderSize;
  r.gave_up = false;
  r.codec = kNoCodecYet;
  r.past_ident = r.pass_packet = r.in_comment = r.last_block = false;
  r.other_stream = r.packet_open = false;
  r.segments = r.segment = r.magic_size = 0;
  r.serial = r.page_serial = r.page_sequence = r.pages = 0;
  r.stream_pages = r.next_sequence = r.segment_rest = 0;
  r.at = 0;
  r.end = file_size;
  Want(r, kPageHeader, kOggPageHeaderSize);
}

bool NextOggRead(const OggReader& r, uint64_t& offset, size_t& count) {
  return AskBytes(r.done, r.at, r.end, offset, count);
}

void TakeOggBytes(OggReader& r, uint64_t offset, const uint8_t* bytes, size_t got) {
  if (r.done) return;
  if (!HoldsByte(r.at, offset, got)) {
    r.done = true;
    return;
  }
  while (!r.done && r.at < r.end) {
    if (r.phase == kPageBody && PassUnread(r)) continue;
    if (r.at - offset >= got) break;
    size_t from = static_cast<size_t>(r.at - offset);
    if (r.phase == kPageBody) {
      TakePacketBytes(r, bytes + from, got - from);
      continue;
    }
    r.held[r.held_size++] = bytes[from];
    ++r.at;
    if (r.held_size < r.held_wanted) continue;
    if (r.phase == kPageHeader) {
      TakePageHeader(r);
    } else {
      TakeSegmentTable(r);
    }
  }
  if (r.at >= r.end) r.done = true;
}
