#include "tags/asf.h"

#include "tags/byte_order.h"
#include "tags/tag_reads.h"

namespace {

enum Phase : uint8_t {
  kHeader,
  kObjectHeader,
  kExtensionHead,
  kStringLengths,
  kCount,
  kRecordHead,
  kName,
  kValueHead,
  kValue,
};

constexpr size_t kHeaderSize = 30;         // GUID, size, count of objects, two reserved bytes
constexpr size_t kObjectHeaderSize = 24;   // GUID, size
constexpr size_t kExtensionHeadSize = 22;  // a GUID, two reserved bytes, its objects' size
constexpr size_t kLongestName = 64;        // in UTF-16: longer than any name wanted
constexpr uint16_t kUnicode = 0;
constexpr int8_t kAlbumArtist = kTagFieldCount;

// The GUIDs as stored: the first three of their fields little-endian.
const uint8_t kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uint8_t kContentGuid[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                  0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uint8_t kExtendedGuid[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                   0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
const uint8_t kExtensionGuid[16] = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const uint8_t kMetadataGuid[16] = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                                   0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
const uint8_t kLibraryGuid[16] = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                  0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};

// The attributes wanted, by name, and the field each gives; the Content Description's
// Title and Author are its second and first strings.
struct Wanted {
  const char* name;
  int8_t field;
};
const Wanted kWanted[] = {{"Author", kArtistField},
                          {"Title", kTitleField},
                          {"WM/AlbumTitle", kAlbumField},
                          {"WM/AlbumArtist", kAlbumArtist}};
const int8_t kStringFields[5] = {kTitleField, kArtistField, -1, -1, -1};

bool IsGuid(const uint8_t* bytes, const uint8_t* guid) {
  for (size_t i = 0; i < 16; ++i) {
    if (bytes[i] != guid[i]) return false;
  }
  return true;
}

uint64_t LittleEndian64(const uint8_t* bytes) {
  return static_cast<uint64_t>(LittleEndian32(bytes + 4)) << 32 | LittleEndian32(bytes);
}

uint16_t LittleEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
}

void Want(AsfReader& r, Phase phase, size_t count) {
  r.phase = phase;
  r.held_size = 0;
  r.held_wanted = count;
}

// The end of the objects being read: the Header Extension's, or the header's, as they say
// it: a value that the file's end cuts short is none.
uint64_t ObjectsEnd(const AsfReader& r) {
  return r.extension_end != 0 ? r.extension_end : r.header_end;
}

void NextObject(AsfReader& r) {
  if (r.extension_end != 0 && r.at >= r.extension_end) {
    r.at = r.extension_object_end;
    r.extension_end = 0;
  }
  if (r.at >= r.end) {
    r.done = true;
    return;
  }
  Want(r, kObjectHeader, kObjectHeaderSize);
}

void TakeHeader(AsfReader& r) {
  if (!IsGuid(r.held, kHeaderGuid)) {
    r.done = true;
    return;
  }
  r.header_end = LittleEndian64(r.held + 16);
  if (r.header_end < r.end) r.end = r.header_end;
  NextObject(r);
}

void TakeObjectHeader(AsfReader& r) {
  uint64_t size = LittleEndian64(r.held + 16);
  uint64_t from = r.at - kObjectHeaderSize;
  if (size < kObjectHeaderSize) {
    r.done = true;  // no object is here: the header ends
    return;
  }
  if (r.objects == kAsfMostObjects) {
    r.gave_up = r.done = true;
    return;
  }
  ++r.objects;
  uint64_t end = ObjectsEnd(r);
  r.object_end = size < end - from ? from + size : end;
  const uint8_t* guid = r.held;
  bool in_extension = r.extension_end != 0;
  if (!in_extension && IsGuid(guid, kContentGuid)) {
    r.rank = 0;
    return Want(r, kStringLengths, 10);
  }
  if (!in_extension && IsGuid(guid, kExtendedGuid)) {
    r.metadata_records = false;
    r.rank = 1;
    return Want(r, kCount, 2);
  }
  if (!in_extension && IsGuid(guid, kExtensionGuid)) {
    return Want(r, kExtensionHead, kExtensionHeadSize);
  }
  if (in_extension && (IsGuid(guid, kMetadataGuid) || IsGuid(guid, kLibraryGuid))) {
    r.metadata_records = true;
    r.rank = IsGuid(guid, kMetadataGuid) ? 2 : 3;
    return Want(r, kCount, 2);
  }
  r.at = r.object_end;
  NextObject(r);
}

void TakeExtensionHead(AsfReader& r) {
  uint32_t size = LittleEndian32(r.held + 18);
  r.extension_object_end = r.object_end;
  r.extension_end = size < r.object_end - r.at ? r.at + size : r.object_end;
  if (r.extension_end == r.at) {  // no objects within it
    r.extension_end = 0;
    r.at = r.extension_object_end;
  }
  NextObject(r);
}

// A value of `size` bytes, wanted for `field` where it is text: held with its encoding
// before it, as an ID3v2 text frame holds it, or passed over. True where it is held.
bool WantValue(AsfReader& r, int8_t field, uint32_t size) {
  if (size > r.object_end - r.at) size = static_cast<uint32_t>(r.object_end - r.at);
  r.value_field = field;
  r.value_size = size;
  if (field < 0 || size == 0) {
    r.at += size;
    return false;
  }
  r.phase = kValue;
  r.held[0] = static_cast<uint8_t>(TagEncoding::kUtf16);
  r.held_size = 1;
  r.held_wanted = 1 + (size < kTagMostTextBytes - 1 ? size : kTagMostTextBytes - 1);
  return true;
}

// The Content Description's next string wanted, or the next object.
void NextString(AsfReader& r) {
  while (r.string < 5) {
    uint8_t string = r.string++;
    if (WantValue(r, kStringFields[string], r.strings[string])) return;
  }
  r.in_strings = false;
  r.at = r.object_end;
  NextObject(r);
}

void TakeStringLengths(AsfReader& r) {
  for (size_t i = 0; i < 5; ++i) r.strings[i] = LittleEndian16(r.held + 2 * i);
  r.string = 0;
  r.in_strings = true;
  NextString(r);
}

void NextAttribute(AsfReader& r) {
  if (r.attributes_left == 0 || r.at >= r.object_end) {
    r.at = r.object_end;
    return NextObject(r);
  }
  if (r.attributes == kAsfMostAttributes) {
    r.gave_up = r.done = true;
    return;
  }
  ++r.attributes;
  --r.attributes_left;
  // Extended Content Description: the name's size; Metadata: two numbers, the name's size,
  // the value's type and its size in four bytes.
  Want(r, kRecordHead, r.metadata_records ? 12 : 2);
}

void TakeCount(AsfReader& r) {
  r.attributes_left = LittleEndian16(r.held);
  NextAttribute(r);
}

int8_t FieldOfName(const uint8_t* name, size_t size) {
  while (size >= 2 && name[size - 2] == 0 && name[size - 1] == 0) size -= 2;
  for (const Wanted& wanted : kWanted) {
    size_t i = 0;
    while (wanted.name[i] != 0 && 2 * i + 1 < size &&
           name[2 * i] == static_cast<uint8_t>(wanted.name[i]) && name[2 * i + 1] == 0) {
      ++i;
    }
    if (wanted.name[i] == 0 && 2 * i == size) return wanted.field;
  }
  return -1;
}

// The attribute's value once its name and type are known: held where it is text of a field.
void ValueOfAttribute(AsfReader& r, int8_t field) {
  if (!WantValue(r, r.value_type == kUnicode ? field : -1, r.value_size)) NextAttribute(r);
}

// The name, once its value's type and size are known: an Extended Content Description's
// follow it.
void AfterName(AsfReader& r, int8_t field) {
  if (r.metadata_records) return ValueOfAttribute(r, field);
  r.value_field = field;
  Want(r, kValueHead, 4);
}

void TakeRecordHead(AsfReader& r) {
  uint16_t name_size = LittleEndian16(r.held + (r.metadata_records ? 4 : 0));
  if (r.metadata_records) {
    r.value_type = LittleEndian16(r.held + 6);
    r.value_size = LittleEndian32(r.held + 8);
  }
  if (name_size == 0 || name_size > kLongestName) {
    r.at += name_size;
    return AfterName(r, -1);
  }
  Want(r, kName, name_size);
}

void TakeValueHead(AsfReader& r) {
  r.value_type = LittleEndian16(r.held);
  r.value_size = LittleEndian16(r.held + 2);
  ValueOfAttribute(r, r.value_field);
}

// One value more of `field`, after the values of its object's kind and of the kinds before
// it, before those of the kinds after: the order of the Content Description, the Extended
// Content Description, the Metadata and the Metadata Library objects, wherever each lies.
void Insert(AsfReader& r, int8_t field, const TagText& value) {
  TagText& out = r.fields[field];
  AsfRankEnds& ends = r.rank_ends[field];
  uint16_t old_size = out.size, old_chars = out.chars;
  uint16_t at = ends.size[r.rank], at_chars = ends.chars[r.rank];
  // The later kinds' values, without the " / " that joined them to the earlier ones.
  // (A cut at 200 characters may have fallen within it.)
  uint16_t from = at;
  if (at > 0) from = out.size - at < 3 ? out.size : static_cast<uint16_t>(at + 3);
  TagText later;
  later.size = static_cast<uint16_t>(out.size - from);
  later.chars = static_cast<uint16_t>(out.chars - at_chars - (from - at));
  for (size_t i = 0; i < later.size; ++i) later.bytes[i] = out.bytes[from + i];
  out.size = at;
  out.chars = at_chars;
  AppendUtf8Text(reinterpret_cast<const uint8_t*>(value.bytes), value.size, out);
  uint16_t size = out.size, chars = out.chars;
  AppendUtf8Text(reinterpret_cast<const uint8_t*>(later.bytes), later.size, out);
  for (uint8_t rank = r.rank; rank < kAsfRanks; ++rank) {
    bool same = rank == r.rank;
    int shifted = same ? size : ends.size[rank] + out.size - old_size;
    int shifted_chars = same ? chars : ends.chars[rank] + out.chars - old_chars;
    ends.size[rank] = static_cast<uint16_t>(shifted < out.size ? shifted : out.size);
    ends.chars[rank] = static_cast<uint16_t>(shifted_chars < out.chars ? shifted_chars : out.chars);
  }
}

// The album artist's values stand in for a missing Author, whose first value replaces them.
void AddValue(AsfReader& r, const TagText& value) {
  if (r.value_field == kAlbumArtist) {
    if (r.fields[kArtistField].size > 0 && !r.artist_is_album_artist) return;
    r.artist_is_album_artist = true;
    return Insert(r, kArtistField, value);
  }
  if (r.value_field == kArtistField && r.artist_is_album_artist) {
    r.fields[kArtistField].size = r.fields[kArtistField].chars = 0;
    r.rank_ends[kArtistField] = AsfRankEnds{};
    r.artist_is_album_artist = false;
  }
  Insert(r, r.value_field, value);
}

void TakeValue(AsfReader& r) {
  TagText value;
  value.size = value.chars = 0;
  AppendTextFrame(r.held, r.held_size, false, value);
  AddValue(r, value);
  r.at += r.value_size - (r.held_size - 1);  // what is not held of it
  if (r.in_strings) return NextString(r);
  NextAttribute(r);
}

void TakeHeld(AsfReader& r) {
  switch (r.phase) {
    case kHeader:
      return TakeHeader(r);
    case kObjectHeader:
      return TakeObjectHeader(r);
    case kExtensionHead:
      return TakeExtensionHead(r);
    case kStringLengths:
      return TakeStringLengths(r);
    case kCount:
      return TakeCount(r);
    case kRecordHead:
      return TakeRecordHead(r);
    case kName:
      return AfterName(r, FieldOfName(r.held, r.held_size));
    case kValueHead:
      return TakeValueHead(r);
    default:
      return TakeValue(r);
  }
}

}  // namespace

void StartAsf(AsfReader& r, uint64_t file_size) {
  for (TagText& field : r.fields) field.size = field.chars = 0;
  for (AsfRankEnds& ends : r.rank_ends) ends = AsfRankEnds{};
  r.rank = 0;
  r.done = file_size < kHeaderSize;
  r.gave_up = r.artist_is_album_artist = r.metadata_records = r.in_strings = false;
  r.string = 0;
  r.value_field = -1;
  r.value_type = 0;
  r.objects = r.attributes = r.attributes_left = r.value_size = 0;
  r.at = 0;
  r.end = file_size;
  r.header_end = r.object_end = r.extension_end = r.extension_object_end = 0;
  Want(r, kHeader, kHeaderSize);
}

bool NextAsfRead(const AsfReader& r, uint64_t& offset, size_t& count) {
  return AskBytes(r.done, r.at, r.end, offset, count);
}

void TakeAsfBytes(AsfReader& r, uint64_t offset, const uint8_t* bytes, size_t got) {
  FeedHeld(r, offset, bytes, got, TakeHeld);
}
