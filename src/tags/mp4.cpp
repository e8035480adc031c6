#include "tags/mp4.h"

#include "tags/byte_order.h"
#include "tags/tag_reads.h"

namespace {

enum Phase : uint8_t { kHeader, kLargeSize, kMetaHead, kKeyName, kDataHead, kValue };
// The atoms the reader enters, and the file around them.
enum Kind : uint8_t { kFile, kMoov, kUdta, kMeta, kIlst, kKeys, kItem, kNotEntered };

constexpr size_t kHeaderSize = 8;
constexpr size_t kLargeHeaderSize = 16;
constexpr size_t kDataHeadSize = 8;  // the type of the value, its locale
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

// Moves on to the next atom header, first leaving each entered atom that ends here, and
// goes on through the atom around it, since a second meta may follow. Leaving moov ends
// the reading, since the tags lie nowhere else, and so does leaving an atom once every
// field has been found.
void NextAtom(Mp4Reader& r) {
  Want(r, kHeader, kHeaderSize);
  while (r.depth > 0 && r.at >= r.ends[r.depth]) {
    if (r.kinds[r.depth] == kMoov || AllFound(r)) {
      r.done = true;
      return;
    }
    --r.depth;
  }
}

// The field an item's type names, or -1: iTunes's name of it, or the number of a name in
// the keys atom before.
int NamedField(const Mp4Reader& r, const uint8_t* type) {
  uint32_t key = BigEndian(type, 4);
  for (int field = 0; field < kTagFieldCount; ++field) {
    if (IsType(type, kItems[field]) || (key != 0 && key == r.field_keys[field])) return field;
  }
  return -1;
}

// The field an item gives, or -1: the first item of a kind counts; aART counts where no
// ©ART has given text, before or after it.
int ItemField(Mp4Reader& r, const uint8_t* type) {
  r.item_is_album_artist = IsType(type, kAlbumArtist);
  if (r.item_is_album_artist) {
    return r.artist_from_art || r.fields[kArtistField].size > 0 ? -1 : kArtistField;
  }
  int field = NamedField(r, type);
  if (field < 0) return -1;
  if (field == kArtistField) return r.artist_from_art ? -1 : field;
  return r.fields[field].size == 0 ? field : -1;
}

// A text value of the artist's item: ©ART's replaces what aART gave, and only text does,
// so that a ©ART of a picture or a number leaves aART's artist standing.
void TakeArtistText(Mp4Reader& r) {
  if (r.item_is_album_artist) {
    r.artist_is_album_artist = true;
    return;
  }
  if (r.artist_is_album_artist) {
    r.fields[kArtistField].size = r.fields[kArtistField].chars = 0;
    r.text_bytes[kArtistField] = 0;
    r.artist_is_album_artist = false;
  }
  r.artist_from_art = true;
}

// The kind of atom a child of `parent` is where the reader enters it.
Kind KindOfChild(Mp4Reader& r, Kind parent, const uint8_t* type) {
  switch (parent) {
    case kFile:
      return IsType(type, "moov") ? kMoov : kNotEntered;
    case kMoov:
      if (IsType(type, "udta")) return kUdta;
      return IsType(type, "meta") ? kMeta : kNotEntered;
    case kUdta:
      return IsType(type, "meta") ? kMeta : kNotEntered;
    case kMeta:
      if (IsType(type, "ilst")) return kIlst;
      return IsType(type, "keys") ? kKeys : kNotEntered;
    case kIlst:
      r.item_field = static_cast<int8_t>(ItemField(r, type));
      return r.item_field >= 0 ? kItem : kNotEntered;
    default:
      return kNotEntered;
  }
}

// Each meta names its own items: the names of another's keys do not count in it.
void EnterMeta(Mp4Reader& r) {
  for (uint32_t& key : r.field_keys) key = 0;
  if (r.atom_end - r.at >= kHeaderSize) return Want(r, kMetaHead, 4);
  NextAtom(r);
}

void Enter(Mp4Reader& r, Kind kind) {
  r.ends[++r.depth] = r.atom_end;
  r.kinds[r.depth] = kind;
  if (kind == kMeta) return EnterMeta(r);
  if (kind == kKeys) {
    r.at += 8;  // a full atom: its version and flags, then the count of names
    r.keys_taken = 0;
  }
  NextAtom(r);
}

// In MP4 meta is a full atom, its version and flags (zero) first; in QuickTime its first
// atom follows at once, and these four bytes, not zero, are that atom's size.
void TakeMetaHead(Mp4Reader& r) {
  if (BigEndian(r.held, 4) == 0) return NextAtom(r);
  r.phase = kHeader;
  r.held_wanted = kHeaderSize;
}

// A name of the keys atom: its size and namespace as an atom's header, then the name. A
// name of the mdta namespace may name a field, by the names Vorbis comments use (FieldNamed), case
// ignored.
void TakeKey(Mp4Reader& r, bool past_parent) {
  ++r.keys_taken;
  uint64_t name_size = r.atom_end - r.at;
  if (IsType(r.type, "mdta") && !past_parent && name_size > 0 && name_size <= sizeof r.held) {
    return Want(r, kKeyName, static_cast<size_t>(name_size));
  }
  r.at = r.atom_end;
  NextAtom(r);
}

void TakeKeyName(Mp4Reader& r) {
  int field = FieldNamed(r.held, r.held_size);
  if (field >= 0) r.field_keys[field] = r.keys_taken;
  NextAtom(r);
}

// An atom whose size runs past its parent's end is taken to end there. An atom the reader
// enters is read that far; a data atom, whose value would be cut, is passed over.
void TakeAtom(Mp4Reader& r, uint64_t size, size_t header_size) {
  uint64_t parent_end = r.ends[r.depth];
  if (size == 0) size = parent_end - r.atom_at;  // to the end of its parent
  if (size < header_size) {
    r.at = parent_end;  // a size no atom can have: its parent ends here
    return NextAtom(r);
  }
  bool past_parent = size > parent_end - r.atom_at;
  r.atom_end = past_parent ? parent_end : r.atom_at + size;
  Kind parent = static_cast<Kind>(r.kinds[r.depth]);
  Kind kind = KindOfChild(r, parent, r.type);
  if (kind != kNotEntered) return Enter(r, kind);
  if (parent == kKeys) return TakeKey(r, past_parent);
  if (parent == kItem && IsType(r.type, "data") && !past_parent &&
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

// Type 1 is UTF-8, and so is type 0 (implicit) in the text items; values of other types
// (numbers, pictures) are not text.
void TakeDataHead(Mp4Reader& r) {
  const uint8_t* h = r.held;
  bool text = h[0] == 0 && h[1] == 0 && h[2] == 0 && h[3] <= 1;
  int field = r.item_field;
  if (text && field == kArtistField) TakeArtistText(r);
  uint64_t value_size = r.atom_end - r.at;
  size_t share = kMp4MostTextBytes - r.text_bytes[field];
  size_t held = value_size < share ? static_cast<size_t>(value_size) : share;
  if (text && held > 0) return Want(r, kValue, held);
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
    case kMetaHead:
      return TakeMetaHead(r);
    case kKeyName:
      return TakeKeyName(r);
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
    r.field_keys[field] = 0;
  }
  r.done = file_size < kHeaderSize;
  r.gave_up = r.artist_is_album_artist = r.artist_from_art = r.item_is_album_artist = false;
  r.depth = 0;
  r.item_field = -1;
  r.atoms = r.keys_taken = 0;
  r.at = 0;
  r.end = file_size;
  r.atom_at = r.atom_end = 0;
  r.ends[0] = file_size;
  r.kinds[0] = kFile;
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
