#include "tags/chunked.h"

#include "tags/byte_order.h"
#include "tags/tag_reads.h"

namespace {

enum Phase : uint8_t { kHeader, kChunkHeader, kListType, kText };

constexpr size_t kDsfHeaderSize = 28;  // "DSD ", its size, the file's, the tag's offset

// How each kind lays out its chunks: the outer chunk's identifier and the form it holds,
// how wide and in which byte order sizes are, and the identifiers of its text chunks, by
// field, where it has them.
struct Layout {
  const char* outer;
  const char* forms[2];
  uint8_t size_bytes;
  bool big_endian;
  bool lower_case_id3;      // "id3 " as well as "ID3 "
  bool texts_in_info_list;  // in a LIST chunk of the form INFO, not among the others
  const char* texts[kTagFieldCount];
};

const Layout kLayouts[] = {
    {"RIFF", {"WAVE", nullptr}, 4, false, true, true, {"IART", "INAM", "IPRD"}},
    {"FORM", {"AIFF", "AIFC"}, 4, true, false, false, {"AUTH", "NAME", nullptr}},
    {"FRM8", {"DSD ", nullptr}, 8, true, false, false, {nullptr, nullptr, nullptr}},
    // DSF: no chunks are followed, its header points to its tag.
    {"DSD ", {nullptr, nullptr}, 8, false, false, false, {nullptr, nullptr, nullptr}},
};

const Layout& LayoutOf(const ChunkedReader& r) {
  return kLayouts[static_cast<size_t>(r.kind)];
}

bool Is(const uint8_t* bytes, const char* id) {
  if (id == nullptr) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (bytes[i] != static_cast<uint8_t>(id[i])) return false;
  }
  return true;
}

// Four printable ASCII characters, as every writer names its chunks: anything else is no
// chunk, and ends the reading.
bool IsChunkId(const uint8_t* bytes) {
  for (size_t i = 0; i < 4; ++i) {
    if (bytes[i] < ' ' || bytes[i] > '~') return false;
  }
  return true;
}

uint64_t SizeAt(const Layout& layout, const uint8_t* bytes) {
  if (layout.size_bytes == 8) {
    return static_cast<uint64_t>(BigEndian(bytes, 4)) << 32 | BigEndian(bytes + 4, 4);
  }
  return layout.big_endian ? BigEndian(bytes, 4) : LittleEndian32(bytes);
}

// Where a chunk whose body of `size` bytes begins at `from` ends, with the byte that pads an
// odd size; no further than `end`.
uint64_t EndOf(uint64_t from, uint64_t size, uint64_t end) {
  if (from >= end || size >= end - from) return end;
  return from + size + (size & 1);
}

void Want(ChunkedReader& r, Phase phase, size_t count) {
  r.phase = phase;
  r.held_size = 0;
  r.held_wanted = count;
}

// The ID3 tag at `at` is read from here on by the ID3 reader, as if the file began there: at
// the file's end or past it, it finds none. The text chunks' fields it held give way.
void StartId3v2At(ChunkedReader& r, uint64_t at) {
  r.in_id3v2 = true;
  r.id3v2_at = at;
  StartId3v2(r.id3v2, at < r.file_size ? r.file_size - at : 0);
  r.done = r.id3v2.done;
  r.held_wanted = 0;  // the bytes from here on are the ID3 reader's
}

void NextChunk(ChunkedReader& r) {
  r.at = r.chunk_end;
  if (r.list_end != 0 && r.at >= r.list_end) r.list_end = 0;
  Want(r, kChunkHeader, 4u + LayoutOf(r).size_bytes);
}

void TakeHeader(ChunkedReader& r) {
  const uint8_t* h = r.held;
  if (r.kind == ChunkedKind::kDsf) {
    uint64_t tag_at = static_cast<uint64_t>(LittleEndian32(h + 24)) << 32 | LittleEndian32(h + 20);
    if (!Is(h, "DSD ") || tag_at == 0) {
      r.done = true;
      return;
    }
    return StartId3v2At(r, tag_at);
  }
  const Layout& layout = LayoutOf(r);
  const uint8_t* form = h + 4 + layout.size_bytes;
  if (!Is(h, layout.outer) || !(Is(form, layout.forms[0]) || Is(form, layout.forms[1]))) {
    r.done = true;
    return;
  }
  r.end = EndOf(4u + layout.size_bytes, SizeAt(layout, h + 4), r.file_size);
  r.chunk_end = r.at;
  NextChunk(r);
}

int TextField(const ChunkedReader& r, const uint8_t* id) {
  const Layout& layout = LayoutOf(r);
  if (layout.texts_in_info_list && r.list_end == 0) return -1;
  for (int field = 0; field < kTagFieldCount; ++field) {
    if (Is(id, layout.texts[field])) return r.id3v2.fields[field].size == 0 ? field : -1;
  }
  return -1;
}

void TakeChunkHeader(ChunkedReader& r) {
  const Layout& layout = LayoutOf(r);
  const uint8_t* id = r.held;
  if (!IsChunkId(id)) {
    r.done = true;
    return;
  }
  if (r.chunks == kChunkedMostChunks) {
    r.gave_up = r.done = true;
    return;
  }
  ++r.chunks;
  uint64_t size = SizeAt(layout, id + 4);
  r.chunk_end = EndOf(r.at, size, r.list_end != 0 ? r.list_end : r.end);
  if (Is(id, "ID3 ") || (layout.lower_case_id3 && Is(id, "id3 "))) return StartId3v2At(r, r.at);
  int field = TextField(r, id);
  if (layout.texts_in_info_list && r.list_end == 0 && Is(id, "LIST") && size >= 4) {
    return Want(r, kListType, 4);
  }
  if (field >= 0 && size > 0) {
    r.text_field = static_cast<int8_t>(field);
    return Want(r, kText, size < kTagMostTextBytes ? static_cast<size_t>(size) : kTagMostTextBytes);
  }
  NextChunk(r);
}

void TakeListType(ChunkedReader& r) {
  if (Is(r.held, "INFO")) {
    r.list_end = r.chunk_end;
    r.chunk_end = r.at;
  }
  NextChunk(r);
}

// A text chunk's value: as an ID3 version 1 field is read, up to its first NUL, in UTF-8
// where it is that, else in ISO-8859-1.
void TakeText(ChunkedReader& r) {
  DecodeTrailerField(reinterpret_cast<const char*>(r.held), r.held_size,
                     r.id3v2.fields[r.text_field]);
  NextChunk(r);
}

void TakeHeld(ChunkedReader& r) {
  switch (r.phase) {
    case kHeader:
      return TakeHeader(r);
    case kChunkHeader:
      return TakeChunkHeader(r);
    case kListType:
      return TakeListType(r);
    default:
      return TakeText(r);
  }
}

// Of the bytes read at `offset`, those from the ID3 tag's start on, to its reader.
void GiveToId3v2(ChunkedReader& r, uint64_t offset, const uint8_t* bytes, size_t got) {
  if (offset >= r.id3v2_at) {
    TakeId3v2Bytes(r.id3v2, offset - r.id3v2_at, bytes, got);
  } else if (got > r.id3v2_at - offset) {
    size_t before = static_cast<size_t>(r.id3v2_at - offset);
    TakeId3v2Bytes(r.id3v2, 0, bytes + before, got - before);
  } else {
    return;  // read before the tag, which the next read reaches
  }
  r.done = r.id3v2.done;
  r.gave_up = r.id3v2.gave_up;
}

}  // namespace

void StartChunked(ChunkedReader& r, ChunkedKind kind, uint64_t file_size) {
  StartId3v2(r.id3v2, 0);
  r.kind = kind;
  r.gave_up = r.in_id3v2 = false;
  r.text_field = -1;
  r.chunks = 0;
  r.at = 0;
  r.end = r.file_size = file_size;
  r.list_end = r.chunk_end = r.id3v2_at = 0;
  size_t header = kind == ChunkedKind::kDsf ? kDsfHeaderSize : 8u + LayoutOf(r).size_bytes;
  r.done = file_size < header;
  Want(r, kHeader, header);
}

bool NextChunkedRead(const ChunkedReader& r, uint64_t& offset, size_t& count) {
  if (!r.in_id3v2) return AskBytes(r.done, r.at, r.end, offset, count);
  if (r.done || !NextId3v2Read(r.id3v2, offset, count)) return false;
  offset += r.id3v2_at;
  return true;
}

void TakeChunkedBytes(ChunkedReader& r, uint64_t offset, const uint8_t* bytes, size_t got) {
  if (!r.in_id3v2) FeedHeld(r, offset, bytes, got, TakeHeld);
  if (r.in_id3v2 && !r.done) GiveToId3v2(r, offset, bytes, got);
}

const TagText* ChunkedFields(const ChunkedReader& r) {
  return r.id3v2.fields;
}
