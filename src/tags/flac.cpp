#include "tags/flac.h"

#include "tags/byte_order.h"
#include "tags/tag_reads.h"

namespace {

enum Phase : uint8_t { kMagic, kBlockHeader, kComment };

constexpr uint8_t kVorbisCommentBlock = 4;
constexpr uint8_t kLastBlock = 0x80;

void TakeMagic(FlacReader& r) {
  const uint8_t* h = r.held;
  r.done = h[0] != 'f' || h[1] != 'L' || h[2] != 'a' || h[3] != 'C';
  r.phase = kBlockHeader;
  r.held_size = 0;
}

void TakeBlockHeader(FlacReader& r) {
  if (r.blocks == kFlacMostBlocks) {
    r.gave_up = true;
    r.done = true;
    return;
  }
  ++r.blocks;
  uint8_t type = r.held[0] & ~kLastBlock;
  uint32_t size = BigEndian(r.held + 1, 3);
  r.held_size = 0;
  if (type == kVorbisCommentBlock) {
    r.phase = kComment;
    r.block_rest = size;
    r.done = size == 0;
  } else if (r.held[0] & kLastBlock) {
    r.done = true;
  } else {
    r.at += size;
  }
}

// The comment takes the block's bytes or has them passed over. The block's end ends the
// comment, whole or not, and with it the reading, since a file has only one such block.
void TakeComment(FlacReader& r, const uint8_t* bytes, size_t ready) {
  VorbisComment& c = r.comment;
  uint64_t passed = PassCommentBytes(c, r.block_rest);
  if (passed == 0) {
    passed = TakeCommentBytes(c, bytes, ready < r.block_rest ? ready : r.block_rest);
  }
  r.at += passed;
  r.block_rest -= passed;
  if (c.done || r.block_rest == 0) {
    r.done = true;
    r.gave_up = c.gave_up;
  }
}

}  // namespace

void StartFlac(FlacReader& r, uint64_t file_size) {
  StartVorbisComment(r.comment);
  r.done = file_size < 8;  // too short for the magic and one block header
  r.gave_up = false;
  r.phase = kMagic;
  r.blocks = 0;
  r.at = 0;
  r.end = file_size;
  r.block_rest = 0;
  r.held_size = 0;
}

bool NextFlacRead(const FlacReader& r, uint64_t& offset, size_t& count) {
  return AskBytes(r.done, r.at, r.end, offset, count);
}

void TakeFlacBytes(FlacReader& r, uint64_t offset, const uint8_t* bytes, size_t got) {
  if (r.done) return;
  if (!HoldsByte(r.at, offset, got)) {
    r.done = true;
    return;
  }
  while (!r.done && r.at < r.end && r.at - offset < got) {
    size_t from = static_cast<size_t>(r.at - offset);
    if (r.phase == kComment) {
      TakeComment(r, bytes + from, got - from);
      continue;
    }
    r.held[r.held_size++] = bytes[from];
    ++r.at;
    if (r.held_size < 4) continue;
    if (r.phase == kMagic) {
      TakeMagic(r);
    } else {
      TakeBlockHeader(r);
    }
  }
  if (r.at >= r.end) r.done = true;
}
