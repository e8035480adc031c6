#include "tags/apev2.h"

#include "tags/byte_order.h"
#include "tags/id3v1.h"
#include "tags/tag_reads.h"

namespace {

enum Phase : uint8_t { kMagic, kTail, kFooter, kItemHeader, kKey, kValue };

constexpr size_t kFooterSize = 32;
constexpr size_t kLongestKey = 255;
constexpr uint8_t kTextItem = 0;

// Each kind's magic at the file's start; Musepack's oldest streams have none.
const char* const kMagics[] = {"wvpk", "MAC ", nullptr, "OFR ", "tBaK"};

bool Is(const uint8_t* bytes, const char* text) {
  for (size_t i = 0; text[i] != 0; ++i) {
    if (bytes[i] != static_cast<uint8_t>(text[i])) return false;
  }
  return true;
}

void Want(ApeReader& r, Phase phase, size_t count) {
  r.phase = phase;
  r.held_size = 0;
  r.held_wanted = count;
}

void StartTail(ApeReader& r) {
  uint64_t tail = r.file_size < kApeTailSize ? r.file_size : kApeTailSize;
  r.tail_at = r.at = r.file_size - tail;
  r.done = tail == 0;
  Want(r, kTail, static_cast<size_t>(tail));
}

void TakeMagic(ApeReader& r) {
  if (!Is(r.held, kMagics[static_cast<size_t>(r.kind)])) {
    r.done = true;
    return;
  }
  StartTail(r);
}

void NextItem(ApeReader& r) {
  if (r.items_left == 0 || r.at >= r.end) {
    r.done = true;
    return;
  }
  Want(r, kItemHeader, 8);
}

// The footer at `footer_at`: the items lie before it, the tag's size counting them and the
// footer. A tag that says it begins before the file is none.
void TakeFooter(ApeReader& r, const uint8_t* footer, uint64_t footer_at) {
  uint32_t size = LittleEndian32(footer + 12);
  uint32_t count = LittleEndian32(footer + 16);
  uint64_t end = footer_at + kFooterSize;
  if (!Is(footer, "APETAGEX") || size < kFooterSize || size > end) {
    r.done = true;
    return;
  }
  for (TagText& field : r.fields) field.size = field.chars = 0;  // not the ID3v1 tag's
  r.at = end - size;
  r.end = footer_at;
  r.items_left = count;
  NextItem(r);
}

// Where the footer lies, as the tail shows it, the ID3v1 tag's fields taken on the way: at
// the end, or before the ID3v1 tag, or before the Lyrics3 v2 tag before that.
void TakeTail(ApeReader& r) {
  uint64_t size = r.file_size;
  uint64_t tail = size - r.tail_at;
  auto from_end = [&](uint64_t back) { return r.held + (tail - back); };
  uint64_t footer_at = size;  // none
  if (tail >= kFooterSize && Is(from_end(kFooterSize), "APETAGEX")) {
    footer_at = size - kFooterSize;
  } else if (tail >= kTrailerSize && IsId3v1Trailer(reinterpret_cast<const char*>(from_end(128)))) {
    const char* trailer = reinterpret_cast<const char*>(from_end(kTrailerSize));
    DecodeTrailerField(trailer + kTagArtist, kTagFieldSize, r.fields[kArtistField]);
    DecodeTrailerField(trailer + kTagTitle, kTagFieldSize, r.fields[kTitleField]);
    DecodeTrailerField(trailer + kTagAlbum, kTagFieldSize, r.fields[kAlbumField]);
    // Its size in six digits before its end mark: bytes that are no digits make a size that
    // points where no footer is.
    uint64_t lyrics_size = 0;
    bool lyrics = tail >= kTrailerSize + 15 && Is(from_end(kTrailerSize + 9), "LYRICS200");
    for (size_t i = 0; lyrics && i < 6; ++i) {
      lyrics_size = lyrics_size * 10 + static_cast<uint8_t>(from_end(kTrailerSize + 15)[i] - '0');
    }
    if (tail >= kTrailerSize + kFooterSize &&
        Is(from_end(kTrailerSize + kFooterSize), "APETAGEX")) {
      footer_at = size - kTrailerSize - kFooterSize;
    } else if (lyrics && size >= kTrailerSize + 15 + kFooterSize + lyrics_size) {
      footer_at = size - kTrailerSize - 15 - kFooterSize - lyrics_size;
    }
  }
  if (footer_at == size) {
    r.done = true;  // no APEv2 tag: the ID3v1 tag's fields, if any
  } else if (footer_at >= r.tail_at) {
    TakeFooter(r, r.held + (footer_at - r.tail_at), footer_at);
  } else {
    r.at = footer_at;
    Want(r, kFooter, kFooterSize);
  }
}

void TakeItemHeader(ApeReader& r) {
  if (r.items == kApeMostItems) {
    r.gave_up = r.done = true;
    return;
  }
  ++r.items;
  --r.items_left;
  r.value_size = LittleEndian32(r.held);
  r.item_kind = static_cast<uint8_t>(LittleEndian32(r.held + 4) >> 1 & 3);
  Want(r, kKey, 1);
}

// The key is held up to its NUL, a byte at a time; then its value is held or passed over.
void TakeKeyByte(ApeReader& r) {
  if (r.held[r.held_size - 1] != 0) {
    if (r.held_size > kLongestKey) {
      r.done = true;  // no key is this long: no item is here
      return;
    }
    r.held_wanted = r.held_size + 1;
    return;
  }
  int field = r.item_kind == kTextItem ? FieldNamed(r.held, r.held_size - 1) : -1;
  r.value_end = r.at + r.value_size;  // past the items' end, it ends them
  r.item_field = static_cast<int8_t>(field);
  if (field < 0 || r.value_size == 0) {
    r.at = r.value_end;
    return NextItem(r);
  }
  Want(r, kValue, r.value_size < kTagMostTextBytes ? r.value_size : kTagMostTextBytes);
}

// A text value holds its values between NULs, in UTF-8; a key's last item counts.
void TakeValue(ApeReader& r) {
  TagText& out = r.fields[r.item_field];
  out.size = out.chars = 0;
  size_t from = 0;
  for (size_t i = 0; i <= r.held_size; ++i) {
    if (i < r.held_size && r.held[i] != 0) continue;
    AppendUtf8Text(r.held + from, i - from, out);
    from = i + 1;
  }
  r.at = r.value_end;
  NextItem(r);
}

void TakeHeld(ApeReader& r) {
  switch (r.phase) {
    case kMagic:
      return TakeMagic(r);
    case kTail:
      return TakeTail(r);
    case kFooter:
      return TakeFooter(r, r.held, r.at - kFooterSize);
    case kItemHeader:
      return TakeItemHeader(r);
    case kKey:
      return TakeKeyByte(r);
    default:
      return TakeValue(r);
  }
}

}  // namespace

void StartApe(ApeReader& r, ApeKind kind, uint64_t file_size) {
  for (TagText& field : r.fields) field.size = field.chars = 0;
  r.kind = kind;
  r.gave_up = false;
  r.item_field = -1;
  r.item_kind = kTextItem;
  r.items_left = r.items = r.value_size = 0;
  r.at = 0;
  r.end = r.file_size = file_size;
  r.tail_at = r.value_end = 0;
  if (kMagics[static_cast<size_t>(kind)] == nullptr) return StartTail(r);
  r.done = file_size < 4;
  Want(r, kMagic, 4);
}

bool NextApeRead(const ApeReader& r, uint64_t& offset, size_t& count) {
  return AskBytes(r.done, r.at, r.end, offset, count);
}

void TakeApeBytes(ApeReader& r, uint64_t offset, const uint8_t* bytes, size_t got) {
  FeedHeld(r, offset, bytes, got, TakeHeld);
}
