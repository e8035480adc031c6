#include "tags/id3v2.h"

#include "tags/byte_order.h"
#include "tags/tag_reads.h"

namespace {

enum Phase : uint8_t { kHeader, kExtendedSize, kFrameHeader, kBody };

constexpr size_t kTagHeaderSize = kId3v2HeaderSize;

// The frames wanted, by version: 2.2 has names of three letters.
const char* const kFrameNames[2][kTagFieldCount] = {{"TP1", "TT2", "TAL"},
                                                    {"TPE1", "TIT2", "TALB"}};

// Seven bits a byte; false when a byte has its eighth bit, which a syncsafe size never has.
bool Syncsafe(const uint8_t* bytes, uint32_t& value) {
  value = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (bytes[i] & 0x80) return false;
    value = value << 7 | bytes[i];
  }
  return true;
}

size_t FrameHeaderSize(const Id3v2Reader& r) {
  return r.version == 2 ? 6 : 10;
}

void Want(Id3v2Reader& r, Phase phase, size_t count) {
  r.phase = phase;
  r.held_size = 0;
  r.held_wanted = count;
}

// Passes over `count` bytes: at once where positions in the file are positions in the
// tag, byte by byte where unsynchronisation has moved them. A count past the end ends the
// reading there.
void Skip(Id3v2Reader& r, uint64_t count) {
  if (r.unsync_tag) {
    r.skip = count;
  } else {
    r.at += count;
  }
}

void TakeHeader(Id3v2Reader& r) {
  const uint8_t* h = r.held;
  uint32_t size = 0;
  if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] < 2 || h[3] > 4 || h[4] == 0xFF ||
      !Syncsafe(h + 6, size)) {
    r.done = true;
    return;
  }
  r.version = h[3];
  uint8_t flags = h[5];
  if (kTagHeaderSize + size < r.end) r.end = kTagHeaderSize + size;
  if (r.version == 2 && (flags & 0x40)) {
    r.done = true;  // 2.2's compressed tag: its scheme was never defined
    return;
  }
  r.unsync_tag = r.version < 4 && (flags & 0x80);
  if (r.unsync_tag && kTagHeaderSize + kId3v2MostReadThrough < r.end) {
    r.end = kTagHeaderSize + kId3v2MostReadThrough;
    r.end_is_bound = true;
  }
  r.unsync_frames = r.version == 4 && (flags & 0x80);
  bool extended = r.version > 2 && (flags & 0x40);
  Want(r, extended ? kExtendedSize : kFrameHeader, extended ? 4 : FrameHeaderSize(r));
}

// 2.3 counts the extended header's size without its four bytes, 2.4 with them, syncsafe.
void TakeExtendedSize(Id3v2Reader& r) {
  uint32_t size = BigEndian(r.held, 4);
  if (r.version == 4 && (!Syncsafe(r.held, size) || size < 6)) {
    r.done = true;
    return;
  }
  Want(r, kFrameHeader, FrameHeaderSize(r));
  Skip(r, r.version == 4 ? size - 4 : size);
}

bool IsFrameName(const uint8_t* name, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

int WantedField(const Id3v2Reader& r, const uint8_t* name) {
  size_t size = r.version == 2 ? 3 : 4;
  for (int field = 0; field < kTagFieldCount; ++field) {
    const char* wanted = kFrameNames[r.version == 2 ? 0 : 1][field];
    bool same = true;
    for (size_t i = 0; i < size; ++i) same = same && name[i] == static_cast<uint8_t>(wanted[i]);
    if (same) return field;  // a later frame of the kind adds its values to the earlier's
  }
  return -1;
}

bool IsPadding(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// No frame begins where one should. Padding ends the tag, and so does anything else, with
// one exception: a 2.4 tag whose last frame's size reads differently as a plain number may
// have been written with plain sizes. Such a tag is read again from that frame with plain
// sizes, once; from then on no size is read the other way. Padding is all zeros and ends a
// tag of either kind, so a well-made tag costs no second look.
void NoFrameHere(Id3v2Reader& r) {
  if (!r.may_be_plain || IsPadding(r.held, r.held_size)) {
    r.done = true;
    return;
  }
  r.plain_sizes = true;
  r.may_be_plain = false;
  if (r.plain_field >= 0) {
    TagText& field = r.fields[r.plain_field];
    field.size = r.plain_field_size;  // as it was before that frame's values joined it
    field.chars = r.plain_field_chars;
  }
  r.at = r.plain_at;
  Want(r, kFrameHeader, FrameHeaderSize(r));
}

uint64_t FrameSize(Id3v2Reader& r, const uint8_t* bytes) {
  if (r.version == 2) return BigEndian(bytes, 3);
  uint32_t plain = BigEndian(bytes, 4);
  if (r.version == 3 || r.plain_sizes) return plain;
  uint32_t syncsafe = 0;
  if (!Syncsafe(bytes, syncsafe)) {
    r.plain_sizes = true;  // a byte with its eighth bit: never syncsafe
    return plain;
  }
  r.may_be_plain = syncsafe != plain;
  r.plain_at = r.frame_at;
  return syncsafe;
}

bool Unreadable(const Id3v2Reader& r, uint8_t flags) {
  if (r.version == 3) return flags & 0xC0;  // compressed, encrypted
  if (r.version == 4) return flags & 0x0C;
  return false;
}

// One of the reader's own bounds is reached while the tag goes on.
void GiveUp(Id3v2Reader& r) {
  r.gave_up = true;
  r.done = true;
}

void TakeFrameHeader(Id3v2Reader& r) {
  size_t header_size = FrameHeaderSize(r);
  size_t name_size = r.version == 2 ? 3 : 4;
  if (!IsFrameName(r.held, name_size)) return NoFrameHere(r);
  if (r.frames == kId3v2MostFrames) return GiveUp(r);
  ++r.frames;
  r.frame_at = r.at - header_size;
  r.may_be_plain = false;
  r.plain_field = -1;
  uint64_t size = FrameSize(r, r.held + name_size);
  r.frame_flags = r.version == 2 ? 0 : r.held[9];
  int field = Unreadable(r, r.frame_flags) ? -1 : WantedField(r, r.held);
  r.frame_field = static_cast<int8_t>(field);
  if (r.may_be_plain && field >= 0) {
    r.plain_field = r.frame_field;
    r.plain_field_size = r.fields[field].size;
    r.plain_field_chars = r.fields[field].chars;
  }
  if (field < 0 || size == 0) {
    Want(r, kFrameHeader, header_size);
    Skip(r, size);
    return;
  }
  size_t held = size < kId3v2MostTextBytes ? static_cast<size_t>(size) : kId3v2MostTextBytes;
  r.body_rest = size - held;
  Want(r, kBody, held);
}

// 2.4 unsynchronises a frame's body by itself: an FFh followed by a 00h stands for FFh.
size_t Resynchronise(uint8_t* bytes, size_t size) {
  size_t kept = 0;
  for (size_t i = 0; i < size; ++i) {
    if (i > 0 && bytes[i] == 0 && bytes[i - 1] == 0xFF) continue;
    bytes[kept++] = bytes[i];
  }
  return kept;
}

// Decodes the frame held, from as much of it as is held: all of it, its first 2 KiB, or
// what came before the tag or the file ended.
void DecodeHeldBody(Id3v2Reader& r) {
  size_t size = r.held_size;
  size_t from = 0;
  uint8_t flags = r.frame_flags;
  if (r.version == 4) {
    if ((flags & 0x02) || r.unsync_frames) size = Resynchronise(r.held, size);
    if (flags & 0x40) from += 1;  // a group's number
    if (flags & 0x01) from += 4;  // the data length, syncsafe
  } else if (r.version == 3 && (flags & 0x20)) {
    from += 1;
  }
  if (from >= size) return;
  AppendTextFrame(r.held + from, size - from, r.version == 4, r.fields[r.frame_field]);
}

// The tag is read to its end even once every field has a value: a later frame of a kind
// adds its values.
void TakeBody(Id3v2Reader& r) {
  DecodeHeldBody(r);
  Want(r, kFrameHeader, FrameHeaderSize(r));
  Skip(r, r.body_rest);
}

void TakeHeld(Id3v2Reader& r) {
  switch (r.phase) {
    case kHeader:
      return TakeHeader(r);
    case kExtendedSize:
      return TakeExtendedSize(r);
    case kFrameHeader:
      return TakeFrameHeader(r);
    default:
      return TakeBody(r);
  }
}

// The reading ends: a body cut short by the tag's or the file's end still gives its text.
void Stop(Id3v2Reader& r) {
  if (r.phase == kBody && r.held_size > 0) DecodeHeldBody(r);
  r.done = true;
}

// The end of what is looked through is reached: the tag's or the file's, or the bound on
// reading through.
void StopAtEnd(Id3v2Reader& r) {
  Stop(r);
  r.gave_up = r.end_is_bound;
}

}  // namespace

void StartId3v2(Id3v2Reader& r, uint64_t file_size) {
  for (TagText& field : r.fields) field.size = field.chars = 0;
  r.done = file_size < kTagHeaderSize;
  r.gave_up = r.end_is_bound = false;
  r.frames = 0;
  r.version = 0;
  r.unsync_tag = r.unsync_frames = r.plain_sizes = r.after_ff = r.may_be_plain = false;
  r.plain_field = r.frame_field = -1;
  r.frame_flags = 0;
  r.at = 0;
  r.end = file_size;
  r.frame_at = r.plain_at = r.skip = r.body_rest = 0;
  Want(r, kHeader, kTagHeaderSize);
}

bool NextId3v2Read(const Id3v2Reader& r, uint64_t& offset, size_t& count) {
  return AskBytes(r.done, r.at, r.end, offset, count);
}

void TakeId3v2Bytes(Id3v2Reader& r, uint64_t offset, const uint8_t* bytes, size_t got) {
  if (r.done) return;
  if (!HoldsByte(r.at, offset, got)) return Stop(r);
  while (!r.done && r.at < r.end && r.at - offset < got) {
    uint8_t byte = bytes[r.at - offset];
    ++r.at;
    if (r.unsync_tag) {
      bool inserted = r.after_ff && byte == 0;
      r.after_ff = byte == 0xFF;
      if (inserted) continue;
    }
    if (r.skip > 0) {
      --r.skip;
      continue;
    }
    r.held[r.held_size++] = byte;
    if (r.held_size == r.held_wanted) TakeHeld(r);
  }
  if (!r.done && r.at >= r.end) StopAtEnd(r);
}
