// What a gatherer learns of one folder before the walk takes it: every entry with its kind,
// its size and, for an MP3 file, its trailer. Entries are fixed-size records pointing into
// a names area, so that they can be put in another order without moving a name.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "scan/probe.h"
#include "sys/system.h"

namespace sys {

struct FolderNode;

enum class EntryKind : uint8_t { kFolder, kFile, kOther };

// What is known of an entry's trailer.
enum class TrailerState : uint8_t {
  kNone,  // nothing to read: no MP3 file, or shorter than a trailer
  kAsk,   // not read ahead: the probe reads it itself
  kRead,  // in the record's trailers
};

struct EntryRecord {
  uint32_t name_at;  // in the names area; a NUL follows the name
  uint16_t name_size;
  EntryKind kind;
  TrailerState trailer;
  uint32_t extra;  // a folder's node, or a read trailer, by its index
  bool no_id3v2;   // read ahead with the trailer: the file's head holds no ID3v2 tag
  FileSize size;   // of a regular file, or the file a link leads to; else 0
};

struct ReadTrailer {
  uint16_t got;  // bytes the read delivered
  char bytes[kTrailerSize];
};

// Growing arrays from the heap; `bytes` counts what they hold reserved.
struct FolderRecord {
  EntryRecord* entries;
  size_t count, entries_room;
  char* names;
  size_t names_size, names_room;
  ReadTrailer* trailers;
  size_t trailer_count, trailers_room;
  FolderNode** nodes;  // one per folder entry, once the record is handed over
  size_t node_count;
  unsigned trailers_out;   // reads asked and not yet in
  int status;              // 0, or the system's error that ended the listing early
  uint64_t device, inode;  // of the folder listed
  size_t bytes;
};

// False when the memory is not there; the record stays as it was.
bool AddEntry(FolderRecord& record, const char* name, size_t name_size, EntryKind kind);
ReadTrailer* AddTrailer(FolderRecord& record, EntryRecord& entry);
// Gives back the room a complete record does not use: it may wait long ahead of the walk.
void ShrinkRecord(FolderRecord& record);
void FreeRecordMemory(FolderRecord& record);

inline const char* NameOf(const FolderRecord& record, const EntryRecord& entry) {
  return record.names + entry.name_at;
}

}  // namespace sys
