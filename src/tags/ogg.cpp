#include "tags/ogg.h"

#include "tags/byte_order.h"
#include "tags/tag_reads.h"

namespace {

enum Phase : uint8_t { kPageHeader, kSegmentTable, kPageBody };

constexpr uint8_t kVorbisMagic[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
constexpr uint8_t kOpusMagic[] = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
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

// Whether a page of the first stream is the one that should come next: numbered one past
// the page before it, and marked as continuing a packet where the page before left one
// open. From the identification header's page to the next, the number is not looked at:
// readers find that header wherever it lies and read the comment from the pages after it.
// A page repeated, lost or put in out of order would have the comment read wrong.
bool FitsTheStream(OggReader& r, const uint8_t* h) {
  uint32_t sequence = LittleEndian32(h + 18);
  bool continued = h[5] & kContinued;
  bool fits = r.stream_pages < 2 || sequence == r.next_sequence;
  if (r.packet_open && !continued) fits = false;
  ++r.stream_pages;
  r.next_sequence = sequence + 1;
  return fits;
}

void TakePageHeader(OggReader& r) {
  const uint8_t* h = r.held;
  if (h[0] != 'O' || h[1] != 'g' || h[2] != 'g' || h[3] != 'S' || h[4] != 0) {
    r.done = true;  // no page where one should begin: the stream is lost
    return;
  }
  if (r.pages == kOggMostPages) return GiveUp(r);
  uint32_t serial = LittleEndian32(h + 14);
  if (r.pages++ == 0) r.serial = serial;
  r.other_stream = serial != r.serial;
  if (!r.other_stream && !FitsTheStream(r, h)) return GiveUp(r);
  r.segments = h[26];
  if (r.segments == 0) return Want(r, kPageHeader, kOggPageHeaderSize);
  Want(r, kSegmentTable, r.segments);
}

void TakeSegmentTable(OggReader& r) {
  if (r.other_stream) {
    for (size_t i = 0; i < r.segments; ++i) r.at += r.held[i];
    return Want(r, kPageHeader, kOggPageHeaderSize);
  }
  r.packet_open = r.held[r.segments - 1] == 255;
  r.phase = kPageBody;
  r.segment = 0;
  r.segment_rest = r.held[0];
}

// A lacing value below 255 ends the packet with its segment. The end of the comment header
// ends the reading, whether its comments ended before it or not.
void EndSegment(OggReader& r) {
  bool packet_ends = r.held[r.segment] < 255;
  ++r.segment;
  if (packet_ends && r.packet == 1) {
    r.done = true;
    return;
  }
  if (packet_ends) ++r.packet;
  if (r.segment == r.segments) return Want(r, kPageHeader, kOggPageHeaderSize);
  r.segment_rest = r.held[r.segment];
}

bool Same(const uint8_t* bytes, const uint8_t* magic, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != magic[i]) return false;
  }
  return true;
}

// "\x03vorbis" is one byte shorter than "OpusTags"; anything else is no comment header.
void TakeMagicByte(OggReader& r, uint8_t byte) {
  r.magic[r.magic_size++] = byte;
  --r.segment_rest;
  if (r.magic_size == sizeof kVorbisMagic && Same(r.magic, kVorbisMagic, r.magic_size)) {
    r.in_comment = true;
  } else if (r.magic_size == sizeof kOpusMagic) {
    r.in_comment = Same(r.magic, kOpusMagic, r.magic_size);
    r.done = !r.in_comment;
  }
}

// Moves on where no byte of the file is needed: past a segment's end, over the
// identification header's bytes, or over those the comment wants passed over. Where it
// moves to may lie past the bytes given. False where the next step needs bytes.
bool PassUnread(OggReader& r) {
  if (r.segment_rest == 0) {
    EndSegment(r);
  } else if (r.packet == 0) {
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

// The comment header's bytes: its magic, then the comment itself.
void TakeCommentHeader(OggReader& r, const uint8_t* bytes, size_t ready) {
  if (!r.in_comment) {
    ++r.at;
    return TakeMagicByte(r, bytes[0]);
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
  r.packet = r.segments = r.segment = 0;
  r.other_stream = r.in_comment = false;
  r.magic_size = 0;
  r.serial = r.pages = r.segment_rest = 0;
  r.stream_pages = r.next_sequence = 0;
  r.packet_open = false;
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
      TakeCommentHeader(r, bytes + from, got - from);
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
