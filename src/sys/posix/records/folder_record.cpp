#include "sys/posix/records/folder_record.h"

#include <errno.h>
#include <stdlib.h>

#include "text/text.h"

namespace sys {

namespace {

constexpr size_t kFirstEntries = 64;
constexpr size_t kFirstNames = 2048;
constexpr size_t kCopiedBelowBytes = 64 * 1024;
constexpr size_t kRoomStep = 4096;

// Room is asked for a few KiB at a time, so that a small folder asks once or twice.
bool HasRoom(FolderRecord& r, size_t bytes) {
  if (r.room == nullptr || bytes <= r.room_left) {
    r.room_left -= r.room != nullptr ? bytes : 0;
    return true;
  }
  size_t asked = bytes > kRoomStep ? bytes : kRoomStep;
  if (r.room(r.room_context, asked)) {
    r.room_left += asked - bytes;
    return true;
  }
  r.status = ENOBUFS;  // refused: not a fault of the folder, but the record is not whole
  return false;
}

// Makes room for `more` items of `size` bytes in `*array`, by half as much again each time,
// so that a large folder's record holds little room unused; false without memory.
bool Reserve(FolderRecord& r, void** array, size_t& room, size_t used, size_t more, size_t size,
             size_t first) {
  if (used + more <= room) return true;
  // Never from less than the first size: half of a room shrunk to one item is none.
  size_t wanted = room < first ? first : room;
  while (wanted < used + more) wanted += wanted / 2;
  if (!HasRoom(r, (wanted - room) * size)) return false;
  void* grown = realloc(*array, wanted * size);
  if (grown == nullptr) return false;
  r.bytes += (wanted - room) * size;
  *array = grown;
  room = wanted;
  return true;
}

// Cuts `*array` down to `used` items of `size` bytes, where the system gives it back.
void Shrink(void** array, size_t& room, size_t used, size_t size, size_t& bytes) {
  if (used == room) return;
  if (used == 0) {
    free(*array);
    *array = nullptr;
    bytes -= room * size;
    room = 0;
    return;
  }
  // A small array moves to a block of its own size, so that the room it leaves is whole for
  // the next record; a large one is cut where it stands, never held twice.
  void* smaller = room * size <= kCopiedBelowBytes ? malloc(used * size) : nullptr;
  if (smaller != nullptr) {
    CopyBytes(static_cast<char*>(smaller), static_cast<const char*>(*array), used * size);
    free(*array);
  } else {
    smaller = realloc(*array, used * size);
  }
  if (smaller == nullptr) return;
  bytes -= (room - used) * size;
  *array = smaller;
  room = used;
}

}  // namespace

FolderRecord* NewRecord(size_t path_size, RoomFor room, void* room_context) {
  if (room != nullptr && !room(room_context, sizeof(FolderRecord))) return nullptr;
  FolderRecord* record = static_cast<FolderRecord*>(calloc(1, sizeof(FolderRecord)));
  if (record == nullptr) return nullptr;
  record->bytes = sizeof(FolderRecord);
  record->path_size = path_size;
  record->room = room;
  record->room_context = room_context;
  return record;
}

void FreeRecord(FolderRecord* r) {
  if (r == nullptr) return;
  free(r->entries);
  free(r->names);
  free(r->read_aheads);
  free(r->tag_texts);
  free(r->nodes);
  free(r);
}

bool AddEntry(FolderRecord& r, const char* name, size_t name_size, EntryKind kind) {
  if (!Reserve(r, reinterpret_cast<void**>(&r.entries), r.entries_room, r.count, 1,
               sizeof(EntryRecord), kFirstEntries) ||
      !Reserve(r, reinterpret_cast<void**>(&r.names), r.names_room, r.names_size, name_size + 1, 1,
               kFirstNames)) {
    return false;
  }
  EntryRecord& entry = r.entries[r.count++];
  entry = EntryRecord{};
  entry.name_at = static_cast<uint32_t>(r.names_size);
  entry.name_size = static_cast<uint16_t>(name_size);
  entry.kind = kind;
  CopyBytes(r.names + r.names_size, name, name_size);
  r.names[r.names_size + name_size] = 0;
  r.names_size += name_size + 1;
  return true;
}

ReadAhead* AddReadAhead(FolderRecord& r, EntryRecord& entry) {
  if (!Reserve(r, reinterpret_cast<void**>(&r.read_aheads), r.read_aheads_room, r.read_ahead_count,
               1, sizeof(ReadAhead), kFirstEntries / 4)) {
    return nullptr;
  }
  entry.extra = static_cast<uint32_t>(r.read_ahead_count);
  return &r.read_aheads[r.read_ahead_count++];
}

char* AddTagTexts(FolderRecord& r, size_t size) {
  if (!Reserve(r, reinterpret_cast<void**>(&r.tag_texts), r.tag_texts_room, r.tag_texts_size, size,
               1, kFirstNames)) {
    return nullptr;
  }
  char* at = r.tag_texts + r.tag_texts_size;
  r.tag_texts_size += size;
  return at;
}

bool AddNodes(FolderRecord& r) {
  size_t folders = 0;
  for (size_t i = 0; i < r.count; ++i) {
    if (r.entries[i].kind == EntryKind::kFolder) ++folders;
  }
  if (folders == 0) return true;
  size_t bytes = folders * sizeof(FolderNode);
  if (!HasRoom(r, bytes)) return false;
  r.nodes = static_cast<FolderNode*>(calloc(folders, sizeof(FolderNode)));
  if (r.nodes == nullptr) return false;
  r.bytes += bytes;
  for (size_t i = 0; i < r.count; ++i) {
    EntryRecord& entry = r.entries[i];
    if (entry.kind != EntryKind::kFolder) continue;
    entry.extra = static_cast<uint32_t>(r.node_count);
    r.nodes[r.node_count++].entry = static_cast<uint32_t>(i);
  }
  return true;
}

void ShrinkRecord(FolderRecord& r) {
  Shrink(reinterpret_cast<void**>(&r.entries), r.entries_room, r.count, sizeof(EntryRecord),
         r.bytes);
  Shrink(reinterpret_cast<void**>(&r.names), r.names_room, r.names_size, 1, r.bytes);
  Shrink(reinterpret_cast<void**>(&r.read_aheads), r.read_aheads_room, r.read_ahead_count,
         sizeof(ReadAhead), r.bytes);
  Shrink(reinterpret_cast<void**>(&r.tag_texts), r.tag_texts_room, r.tag_texts_size, 1, r.bytes);
}

void EmptyRecord(FolderRecord& r) {
  r.count = 0;
  r.names_size = 0;
  r.read_ahead_count = 0;
  r.tag_texts_size = 0;
  ShrinkRecord(r);
}

}  // namespace sys
