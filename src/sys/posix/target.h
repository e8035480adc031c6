// Linux and other Unix systems: types and limits of the POSIX layer.
#pragma once

#include <stddef.h>
#include <stdint.h>

using FileSize = uint64_t;

namespace sys {

constexpr char kPathSeparator = '/';
// Paths are bounded by the file system, not by us: the walk opens each directory
// relative to its parent, so this only has to hold the document's longest path.
constexpr size_t kPathCapacity = 1u << 20;
constexpr size_t kIndexBufferSize = 64 * 1024;

// The status of a listing that has delivered its last entry. The walk goes on while a listing
// says 0 and stops on anything else; a folder left out ends with the system's error, which is
// never below 0, so that the end, which needs no number of its own, takes one no error has.
constexpr int kListingEnded = -1;

struct ListingSlot;
struct FolderRecord;
struct EntryRecord;
struct ReadAhead;

// One level of the walk: the record of its folder, gathered whole. Its folder is open while
// it is one of the deepest levels; a shallower one gives up its descriptor and opens the
// folder again on the way back.
struct DirSearch {
  DirSearch* parent;
  unsigned depth;
  bool evicted;
  bool unopened;  // gathered by a worker, and not opened by the walk since
  bool ended;
  bool reported;     // named on standard error as a folder whose entries are left out
  const char* path;  // its whole path, the walk's own, which stays while the level does
  size_t path_size;
  size_t below_at;         // where its path below the source starts
  uint64_t device, inode;  // who it is, to check when it is opened again
  FolderRecord* record;
  size_t next;  // the entry of the record to deliver next
  // The current entry:
  const EntryRecord* entry;
  const char* name;
  size_t name_size;
  uint8_t attributes;
  bool regular;   // a regular file, or a link to one
  FileSize size;  // from the listing; 0 for anything but a regular file
};

struct ProbeFile {
  int fd;
  FileSize size;
  const ReadAhead* read_ahead;  // read ahead, if it was
  const DirSearch* listing;     // whose current entry it is
  const char* path;             // the entry's whole path, to name it by
  size_t path_size;
  bool failed;  // its tags could not be read, and it has been named so
};

}  // namespace sys
