#include "tags/flac.h"

#include "tags/byte_order.h"
#include "tags/tag_reads.h"

namespace {

enum Phase : uint8_t {
  kMagic,
  kId3Header,
  kBlockHeader,
  kComment,
  kPictureHead,
  kPictureDescription,
  kPictureData
};

constexpr uint8_t kPictureBlock = 6;

void Want(FlacReader& r, Phase phase, size_t count) {
  r.phase = phase;
  r.held_size = 0;
  r.held_wanted = count;
}

// "fLaC", or once an ID3 version 2 tag before it, which some taggers put there and readers
// pass over by the size in its header.
void TakeMagic(FlacReader& r) {
  const uint8_t* h = r.held;
  if (r.at == 4 && h[0] == 'I' && h[1] == 'D' && h[2] == '3') return Want(r, kId3Header, 6);
  r.done = h[0] != 'f' || h[1] != 'L' || h[2] != 'a' || h[3] != 'C';
  Want(r, kBlockHeader, 4);
}

// After "ID3" and its version: the revision, the flags and the size, seven bits a byte.
void TakeId3Header(FlacReader& r) {
  uint32_t size = 0;
  for (size_t i = 2; i < 6; ++i) size = size << 7 | (r.held[i] & 0x7F);
  r.at += size;
  Want(r, kMagic, 4);
}

void TakeBlockHeader(FlacReader& r) {
  if (r.blocks == kFlacMostBlocks) {
    r.gave_up = true;
    r.done = true;
    return;
  }
  ++r.blocks;
  uint8_t type = r.held[0] & ~kFlacLastBlock;
  uint32_t size = BigEndian(r.held + 1, 3);
  r.last_block = r.held[0] & kFlacLastBlock;
  Want(r, kBlockHeader, 4);
  if (type == kFlacVorbisCommentBlock) {
    r.phase = kComment;
    r.done = size == 0;
  } else if (type == kPictureBlock) {
    Want(r, kPictureHead, 8);
  } else if (r.last_block) {
    r.done = true;
  } else {
    r.at += size;
  }
}

// The comment and the picture blocks are read by their own lengths, not by the block's:
// writers have been seen to state those wrong, and readers (the reference decoder among
// them) follow the lengths within the block.
//
// The comment takes the file's bytes, or has them passed over, until its own lengths end
// it, and with it the reading: a file has one such block.
void TakeComment(FlacReader& r, const uint8_t* bytes, size_t ready) {
  VorbisComment& c = r.comment;
  uint64_t passed = PassCommentBytes(c, r.end - r.at);
  if (passed == 0) passed = TakeCommentBytes(c, bytes, ready);
  r.at += passed;
  if (c.done) {
    r.done = true;
    r.gave_up = c.gave_up;
  }
}

// A picture: its type and the length of its MIME type, the MIME type, the length of its
// description, the description, four numbers and the length of its data, the data.
void TakePicturePart(FlacReader& r) {
  uint32_t length = BigEndian(r.held + r.held_size - 4, 4);
  r.at += length;
  if (r.phase == kPictureHead) return Want(r, kPictureDescription, 4);
  if (r.phase == kPictureDescription) return Want(r, kPictureData, 20);
  r.done = r.last_block;
  Want(r, kBlockHeader, 4);
}

void TakeHeld(FlacReader& r) {
  switch (r.phase) {
    case kMagic:
      return TakeMagic(r);
    case kId3Header:
      return TakeId3Header(r);
    case kBlockHeader:
      return TakeBlockHeader(r);
    default:
      return TakePicturePart(r);
  }
}

}  // namespace

void StartFlac(FlacReader& r, uint64_t file_size) {
  StartVorbisComment(r.comment);
  r.done = file_size < 8;  // too short for the magic and one block header
  r.gave_up = false;
  r.last_block = false;
  r.blocks = 0;
  r.at = 0;
  r.end = file_size;
  Want(r, kMagic, 4);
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
    if (r.held_size == r.held_wanted) TakeHeld(r);
  }
  if (r.at >= r.end) r.done = true;
}
