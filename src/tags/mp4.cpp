#include "tags/mp4.h"

#include "tags/byte_order.h"
#include "tags/tag_reads.h"

namespace {

enum Phase : uint8_t { kHeader, kLargeSize, kDataHead, kValue };

constexpr size_t kHeaderSize = 8;
constexpr size_t kLargeHeaderSize = 16;
constexpr size_t kDataHeadSize = 8;  // the type of the value, its locale
constexpr uint8_t kIlstDepth = 4;
constexpr uint8_t kItemDepth = 5;

// The atoms entered on the way to the items, by depth.
const char* const kPath[kIlstDepth] = {"moov", "udta", "meta", "ilst"};
// The items wanted, in the order of the fields; aART (the album's artist) stands in for a
// missing ©ART.
const char* const kItems[kTagFieldCount] = {
    "\xA9"
    "ART",
    "\xA9"
    "nam",
    "\xA9"
    "alb"};
const char* const kAlbumArtist = "aART";

bool IsType(const uint8_t* type, const char* name) {
  for (size_t i = 0; i < 4; ++i) {
    if (type[i] != static_cast<uint8_t>(name[i])) return false;
  }
  return true;
}

void Want(Mp4Reader& r, Phase phase, size_t count) {
  r.phase = phase;
  r.held_size = 0;
  r.held_wanted = count;
}

bool AllFound(const Mp4Reader& r) {
  for (const TagText& field : r.fields) {
    if (field.size == 0) return false;
  }
  return !r.artist_is_album_artist;
}

// The next atom header, after those atoms entered that end here have been left: leaving an
// item goes on through ilst; leaving any other ends the reading, since the tags can lie in
// no other.
void NextAtom(Mp4Reader& r) {
  Want(r, kHeader, kHeaderSize);
  while (r.depth > 0 && r.at >= r.ends[r.depth]) {
    if (r.depth != kItemDepth || AllFound(r)) {
      r.done = true;
      return;
    }
    r.depth = kIlstDepth;
  }
}

// The field an item gives, or -1: the first item of a kind counts, but ©ART replaces
// aART's artist.
int ItemField(Mp4Reader& r, const uint8_t* type) {
  if (IsType(type, kAlbumArtist)) {
    if (r.fields[kArtistField].size > 0) return -1;
    r.artist_is_album_artist = true;
    return kArtistField;
  }
  for (int field = 0; field < kTagFieldCount; ++field) {
    if (!IsType(type, kItems[field])) continue;
    if (field == kArtistField && r.artist_is_album_artist) {
      r.fields[field].size = r.fields[field].chars = 0;
      r.text_bytes[field] = 0;
      r.artist_is_album_artist = false;
    }
    return r.fields[field].size == 0 ? field : -1;
  }
  return -1;
}

void Enter(Mp4Reader& r) {
  r.ends[++r.depth] = r.atom_end;
  if (r.depth == kIlstDepth - 1) r.at += 4;  // meta is a full atom: version and flags first
  NextAtom(r);
}

// An atom whose size runs past its parent ends at the parent's end: entered, it is read
// that far; a data atom, whose value would be cut, is passed over.
void TakeAtom(Mp4Reader& r, uint64_t size, size_t header_size) {
  uint64_t parent_end = r.ends[r.depth];
  if (size == 0) size = parent_end - r.atom_at;  // to the end of its parent
  if (size < header_size) {
    r.at = parent_end;  // no size an atom has: its parent ends here
    return NextAtom(r);
  }
  bool past_parent = size > parent_end - r.atom_at;
  r.atom_end = past_parent ? parent_end : r.atom_at + size;
  if (r.depth < kIlstDepth && IsType(r.type, kPath[r.depth])) return Enter(r);
  if (r.depth == kIlstDepth) {
    r.item_field = static_cast<int8_t>(ItemField(r, r.type));
    if (r.item_field >= 0) return Enter(r);
  }
  if (r.depth == kItemDepth && IsType(r.type, "data") && !past_parent &&
      size >= header_size + kDataHeadSize) {
    return Want(r, kDataHead, kDataHeadSize);
  }
  r.at = r.atom_end;
  NextAtom(r);
}

void TakeHeader(Mp4Reader& r) {
  r.atom_at = r.at - kHeaderSize;
  for (size_t i = 0; i < 4; ++i) r.type[i] = r.held[4 + i];
  if (r.atoms == 0 && !IsType(r.type, "ftyp")) {
    r.done = true;
    return;
  }
  if (r.atoms == kMp4MostAtoms) {
    r.gave_up = true;
    r.done = true;
    return;
  }
  ++r.atoms;
  uint32_t size = BigEndian(r.held, 4);
  if (size == 1) return Want(r, kLargeSize, 8);
  TakeAtom(r, size, kHeaderSize);
}

void TakeLargeSize(Mp4Reader& r) {
  uint64_t size = static_cast<uint64_t>(BigEndian(r.held, 4)) << 32 | BigEndian(r.held + 4, 4);
  TakeAtom(r, size, kLargeHeaderSize);
}

// Type 1 is UTF-8; values of other types (numbers, pictures) are not text.
void TakeDataHead(Mp4Reader& r) {
  const uint8_t* h = r.held;
  uint64_t value_size = r.atom_end - r.at;
  int field = r.item_field;
  size_t share = kMp4MostTextBytes - r.text_bytes[field];
  size_t held = value_size < share ? static_cast<size_t>(value_size) : share;
  if (h[0] == 0 && h[1] == 0 && h[2] == 0 && h[3] == 1 && held > 0) {
    return Want(r, kValue, held);
  }
  r.at = r.atom_end;
  NextAtom(r);
}

void TakeValue(Mp4Reader& r) {
  AppendUtf8Text(r.held, r.held_size, r.fields[r.item_field]);
  r.text_bytes[r.item_field] = static_cast<uint16_t>(r.text_bytes[r.item_field] + r.held_size);
  r.at = r.atom_end;
  NextAtom(r);
}

void TakeHeld(Mp4Reader& r) {
  switch (r.phase) {
    case kHeader:
      return TakeHeader(r);
    case kLargeSize:
      return TakeLargeSize(r);
    case kDataHead:
      return TakeDataHead(r);
    default:
      return TakeValue(r);
  }
}

}  // namespace

void StartMp4(Mp4Reader& r, uint64_t file_size) {
  for (int field = 0; field < kTagFieldCount; ++field) {
    r.fields[field].size = r.fields[field].chars = 0;
    r.text_bytes[field] = 0;
  }
  r.done = file_size < kHeaderSize;
  r.gave_up = r.artist_is_album_artist = false;
  r.depth = 0;
  r.item_field = -1;
  r.atoms = 0;
  r.at = 0;
  r.end = file_size;
  r.atom_at = r.atom_end = 0;
  r.ends[0] = file_size;
  Want(r, kHeader, kHeaderSize);
}

bool NextMp4Read(const Mp4Reader& r, uint64_t& offset, size_t& count) {
  return AskBytes(r.done, r.at, r.end, offset, count);
}

void TakeMp4Bytes(Mp4Reader& r, uint64_t offset, const uint8_t* bytes, size_t got) {
  if (r.done) return;
  if (!HoldsByte(r.at, offset, got)) {
    r.done = true;
    return;
  }
  while (!r.done && r.at < r.end && r.at - offset < got) {
    r.held[r.held_size++] = bytes[r.at - offset];
    ++r.at;
    if (r.held_size == r.held_wanted) TakeHeld(r);
  }
  if (r.at >= r.end) r.done = true;
}
