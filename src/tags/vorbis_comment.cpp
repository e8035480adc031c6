#include "tags/vorbis_comment.h"

#include "tags/byte_order.h"

namespace {

enum Phase : uint8_t { kVendorLength, kCount, kLength, kKey, kValue };

// No wanted key ("artist", "title", "album") is longer.
constexpr size_t kLongestKey = 6;

void Want(VorbisComment& c, Phase phase, size_t count) {
  c.phase = phase;
  c.held_size = 0;
  c.held_wanted = count;
}

// The comment being read is over: its `rest` is to be passed over, then comes the next
// comment's length, or the end where none is left.
void NextComment(VorbisComment& c, uint64_t rest) {
  c.skip = rest;
  if (c.comments_left == 0) {
    c.done = true;
    return;
  }
  --c.comments_left;
  Want(c, kLength, 4);
}

void TakeLength(VorbisComment& c) {
  if (c.comments == kVorbisMostComments) {
    c.gave_up = true;
    c.done = true;
    return;
  }
  ++c.comments;
  c.rest = LittleEndian32(c.held);
  Want(c, kKey, kLongestKey + 1);
  if (c.rest == 0) NextComment(c, 0);
}

// The key ends at its "=". After a wanted key the value begins, held only up to what is
// left of its field's share of bytes to decode.
void TakeKeyByte(VorbisComment& c, uint8_t byte) {
  --c.rest;
  if (byte == '=') {
    c.field = static_cast<int8_t>(FieldNamed(c.held, c.held_size));
    size_t share = c.field < 0 ? 0 : kVorbisMostTextBytes - c.text_bytes[c.field];
    size_t held = c.rest < share ? c.rest : share;
    if (held == 0) return NextComment(c, c.rest);
    Want(c, kValue, held);
    return;
  }
  c.held[c.held_size++] = byte;
  if (c.held_size > kLongestKey || c.rest == 0) NextComment(c, c.rest);
}

void TakeValue(VorbisComment& c) {
  AppendUtf8Text(c.held, c.held_size, c.fields[c.field]);
  c.text_bytes[c.field] = static_cast<uint16_t>(c.text_bytes[c.field] + c.held_size);
  NextComment(c, c.rest - c.held_size);
}

void TakeHeld(VorbisComment& c) {
  switch (c.phase) {
    case kVendorLength:
      Want(c, kCount, 4);
      c.skip = LittleEndian32(c.held);
      return;
    case kCount:
      c.comments_left = LittleEndian32(c.held);
      return NextComment(c, 0);
    case kLength:
      return TakeLength(c);
    default:
      return TakeValue(c);
  }
}

}  // namespace

void StartVorbisComment(VorbisComment& c) {
  for (int field = 0; field < kTagFieldCount; ++field) {
    c.fields[field].size = c.fields[field].chars = 0;
    c.text_bytes[field] = 0;
  }
  c.done = c.gave_up = false;
  c.field = -1;
  c.comments_left = c.comments = c.rest = 0;
  c.skip = 0;
  Want(c, kVendorLength, 4);
}

size_t TakeCommentBytes(VorbisComment& c, const uint8_t* bytes, size_t size) {
  size_t used = 0;
  while (used < size && !c.done && c.skip == 0) {
    uint8_t byte = bytes[used++];
    if (c.phase == kKey) {
      TakeKeyByte(c, byte);
      continue;
    }
    c.held[c.held_size++] = byte;
    if (c.held_size == c.held_wanted) TakeHeld(c);
  }
  return used;
}

uint64_t PassCommentBytes(VorbisComment& c, uint64_t most) {
  uint64_t passed = c.skip < most ? c.skip : most;
  c.skip -= passed;
  return passed;
}
