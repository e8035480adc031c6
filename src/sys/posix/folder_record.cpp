#include "sys/posix/folder_record.h"

#include <stdlib.h>

#include "text/text.h"

namespace sys {

namespace {

constexpr size_t kFirstEntries = 64;
constexpr size_t kFirstNames = 2048;

// Makes room for `more` items of `size` bytes in `*array`, by half as much again each time,
// so that a large folder's record holds little room unused; false without memory.
bool Reserve(void** array, size_t& room, size_t used, size_t more, size_t size, size_t first,
             size_t& bytes) {
  if (used + more <= room) return true;
  size_t wanted = room == 0 ? first : room;
  while (wanted < used + more) wanted += wanted / 2;
  void* grown = realloc(*array, wanted * size);
  if (grown == nullptr) return false;
  bytes += (wanted - room) * size;
  *array = grown;
  room = wanted;
  return true;
}

// Cuts `*array` down to `used` items of `size` bytes, where the system gives it back.
void Shrink(void** array, size_t& room, size_t used, size_t size, size_t& bytes) {
  if (used == room || used == 0) return;
  void* smaller = realloc(*array, used * size);
  if (smaller == nullptr) return;
  bytes -= (room - used) * size;
  *array = smaller;
  room = used;
}

}  // namespace

bool AddEntry(FolderRecord& r, const char* name, size_t name_size, EntryKind kind) {
  if (!Reserve(reinterpret_cast<void**>(&r.entries), r.entries_room, r.count, 1,
               sizeof(EntryRecord), kFirstEntries, r.bytes) ||
      !Reserve(reinterpret_cast<void**>(&r.names), r.names_room, r.names_size, name_size + 1, 1,
               kFirstNames, r.bytes)) {
    return false;
  }
  EntryRecord& entry = r.entries[r.count++];
  entry = EntryRecord{static_cast<uint32_t>(r.names_size),
                      static_cast<uint16_t>(name_size),
                      kind,
                      TrailerState::kNone,
                      0,
                      false,
                      0};
  CopyBytes(r.names + r.names_size, name, name_size);
  r.names[r.names_size + name_size] = 0;
  r.names_size += name_size + 1;
  return true;
}

ReadTrailer* AddTrailer(FolderRecord& r, EntryRecord& entry) {
  if (!Reserve(reinterpret_cast<void**>(&r.trailers), r.trailers_room, r.trailer_count, 1,
               sizeof(ReadTrailer), kFirstEntries / 4, r.bytes)) {
    return nullptr;
  }
  entry.extra = static_cast<uint32_t>(r.trailer_count);
  return &r.trailers[r.trailer_count++];
}

void ShrinkRecord(FolderRecord& r) {
  Shrink(reinterpret_cast<void**>(&r.entries), r.entries_room, r.count, sizeof(EntryRecord),
         r.bytes);
  Shrink(reinterpret_cast<void**>(&r.names), r.names_room, r.names_size, 1, r.bytes);
  Shrink(reinterpret_cast<void**>(&r.trailers), r.trailers_room, r.trailer_count,
         sizeof(ReadTrailer), r.bytes);
}

void FreeRecordMemory(FolderRecord& r) {
  free(r.entries);
  free(r.names);
  free(r.trailers);
  free(r.nodes);
  r = FolderRecord{};
}

}  // namespace sys
