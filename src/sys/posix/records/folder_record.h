// What a gatherer learns of one folder before the walk takes it: every entry with its kind,
// its size and, for a tagged file, what was read ahead of its tags. Entries are fixed-size
// records pointing into a names area, so that they can be put in another order without
// moving a name.
#pragma once

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "sys/system.h"
#include "tags/id3v1.h"

namespace sys {

struct FolderRecord;
struct QueueRequest;

enum class EntryKind : uint8_t { kFolder, kFile, kOther };

// What is known of what was read ahead of an entry's tags.
enum class ReadAheadState : uint8_t {
  kNone,  // nothing to read: no tagged file, or shorter than any tag
  kAsk,   // not read ahead: the probe reads it itself
  kRead,  // in the record's read_aheads
};

struct EntryRecord {
  uint32_t name_at;  // in the names area; a NUL follows the name
  uint16_t name_size;
  EntryKind kind;
  ReadAheadState read_ahead;
  uint32_t extra;      // a folder's node, or a read trailer, by its index
  bool through_link;   // a link to a regular file
  uint8_t stat_error;  // the system's error where its status could not be asked, else 0
  FileSize size;       // of a regular file, or the file a link leads to; else 0
};

// The system's error `code` as an entry's `stat_error` holds it.
inline uint8_t StatErrorOf(int code) {
  return static_cast<uint8_t>(code > 0 && code < 256 ? code : EIO);
}

// Whether the entry is a link whose target could not be asked for want of a descriptor: the
// walk asks again where it can give one up.
inline bool WantsDescriptor(const EntryRecord& entry) {
  return entry.stat_error == EMFILE || entry.stat_error == ENFILE;
}

// What a worker learnt of a tagged file's tags from the reads its format's reader asked for.
enum class HeadState : uint8_t {
  kAsk,     // not learnt: the read failed, or no room was left for its fields
  kNone,    // the tags give no field
  kFields,  // their fields, decoded, in the record's tag texts from `fields_at`
};

struct ReadAhead {
  uint16_t got;  // bytes the trailer's read delivered
  HeadState head;
  bool gave_up;            // one of the reader's bounds ended its reading: the tags may hold more
  uint16_t field_size[3];  // artist, title, album, while kFields
  uint32_t fields_at;
  char bytes[kTrailerSize];
};

// The walk's node of one subfolder (walk_queue.h). Made with the record that lists the
// subfolder, so that its room is counted with the record's; only the walk touches it.
enum class NodeState : uint8_t { kKnown, kAsked, kAnswered, kTaken };
struct FolderNode {
  FolderNode* next;    // in the walk's order, while not yet taken
  FolderNode* parent;  // whose record lists it; null for the source
  union {
    QueueRequest* request;  // while asked
    FolderRecord* record;   // once answered (null: gathered by the walk) or taken
  };
  uint32_t entry;  // in the parent's record
  NodeState state;
  bool passed;  // the walk has asked for it, or decided not to
};

// Asked before the record grows by `bytes`; false refuses, and the record is not whole.
using RoomFor = bool (*)(void* context, size_t bytes);

constexpr size_t kNoPath = SIZE_MAX;

// Growing arrays from the heap; `bytes` counts everything the record holds, itself too.
struct FolderRecord {
  EntryRecord* entries;
  size_t count, entries_room;
  char* names;
  size_t names_size, names_room;
  ReadAhead* read_aheads;
  size_t read_ahead_count, read_aheads_room;
  char* tag_texts;  // the fields read ahead, one after the other
  size_t tag_texts_size, tag_texts_room;
  FolderNode* nodes;  // one per folder entry, where there is a walk queue
  size_t node_count;
  unsigned read_aheads_out;  // reads asked and not yet in
  int status;                // 0, or the system's error that ended the listing early
  uint64_t device, inode;    // of the folder listed
  size_t bytes;
  size_t path_size;  // of the folder's path below the source, or kNoPath
  unsigned depth;    // below the source
  RoomFor room;      // null: as much as the heap gives
  void* room_context;
  size_t room_left;  // granted by `room` and not yet used
};

// A new record of a folder at `path_size` bytes below the source; null without memory.
FolderRecord* NewRecord(size_t path_size, RoomFor room, void* room_context);
void FreeRecord(FolderRecord* record);

// False when the memory is not there; the record stays as it was.
bool AddEntry(FolderRecord& record, const char* name, size_t name_size, EntryKind kind);
ReadAhead* AddReadAhead(FolderRecord& record, EntryRecord& entry);
// Room for `size` more bytes of tag texts, at the end of those there are; null without memory.
char* AddTagTexts(FolderRecord& record, size_t size);
// A cleared node for each folder entry, its index in the entry's `extra`; false without
// memory, and the record has no nodes.
bool AddNodes(FolderRecord& record);
// Gives back the room a complete record does not use: it may wait long ahead of the walk.
void ShrinkRecord(FolderRecord& record);
// Drops every entry, with its name, trailer and tag texts, and gives back their room; the
// record keeps its status. Not for a record with reads out or nodes.
void EmptyRecord(FolderRecord& record);

inline const char* NameOf(const FolderRecord& record, const EntryRecord& entry) {
  return record.names + entry.name_at;
}

}  // namespace sys
