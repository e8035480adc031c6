// Directory listing on Linux: each folder opened relative to its parent and gathered whole
// into a record, by the walk or by a worker ahead of it, before its first entry is delivered.
//
// Only the deepest kSlots levels of the walk hold a descriptor, so that a tree of any depth
// is walked with a fixed number of open folders. A level that gives up its descriptor keeps
// its record; on the way back up its folder is opened again through ".." of the level below,
// checked to be the same folder, and its entries go on from there.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/posix/gather_ahead.h"
#include "sys/posix/listing.h"
#include "sys/system.h"

namespace sys {

namespace {

// 8 levels hold a music collection whole; deeper trees reopen now and then.
constexpr unsigned kSlots = 8;
constexpr int kNoMoreEntries = 18;
constexpr uint8_t kDirectoryAttribute = 0x10;

}  // namespace

struct ListingSlot {
  DirSearch* owner;
  int fd;
};

static ListingSlot Slots[kSlots];

static ListingSlot* SlotOf(const DirSearch& search) {
  ListingSlot& slot = Slots[search.depth % kSlots];
  return slot.owner == &search ? &slot : nullptr;
}

static void Evict(ListingSlot& slot) {
  slot.owner->evicted = true;
  close(slot.fd);
  slot.owner = nullptr;
}

static void Attach(DirSearch& search, int fd) {
  ListingSlot& slot = Slots[search.depth % kSlots];
  if (slot.owner != nullptr) Evict(slot);
  slot.owner = &search;
  slot.fd = fd;
}

// Opens the evicted `search` again through `up` ("..", "../..", ...) from the folder of a
// level below it; false when that is not the same folder any more.
static bool Restore(DirSearch& search, int below_fd, const char* up) {
  search.evicted = false;
  int fd = openat(below_fd, up, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status;
  bool same = fd >= 0 && fstat(fd, &status) == 0 && status.st_dev == search.device &&
              status.st_ino == search.inode;
  if (!same) {
    if (fd >= 0) close(fd);
    search.ended = true;  // the tree has changed under us
    return false;
  }
  Attach(search, fd);
  return true;
}

// On the way up from `search`: the nearest level above it that holds no descriptor is
// opened again. A level that cannot be ends there, and the one above it is tried, one ".."
// further, so that the walk goes on above a folder it lost; but never kSlots levels up,
// whose slot is the closing level's own.
static void RestoreAbove(const DirSearch& search, int fd) {
  char up[3 * kSlots] = "..";
  DirSearch* level = search.parent;
  for (unsigned hops = 1; hops < kSlots && level != nullptr && SlotOf(*level) == nullptr; ++hops) {
    if (level->evicted && Restore(*level, fd, up)) return;
    CopyBytes(up + 3 * hops - 1, "/..", 4);
    level = level->parent;
  }
}

static void Describe(DirSearch& search, const EntryRecord& entry) {
  search.entry = &entry;
  search.name = NameOf(*search.record, entry);
  search.name_size = entry.name_size;
  search.attributes = entry.kind == EntryKind::kFolder ? kDirectoryAttribute : 0;
  search.regular = entry.kind == EntryKind::kFile;
  search.size = entry.size;
}

static int DeliverNext(DirSearch& search) {
  const FolderRecord* record = search.record;
  if (search.ended || record == nullptr || SlotOf(search) == nullptr) return kNoMoreEntries;
  if (search.next >= record->count) {
    search.ended = true;
    return record->status != 0 ? record->status : kNoMoreEntries;
  }
  Describe(search, record->entries[search.next++]);
  return 0;
}

// The worker's node of the subfolder the parent delivered last, if there is one.
static FolderNode* NodeOf(const DirSearch& parent) {
  const FolderRecord& record = *parent.record;
  const EntryRecord& entry = *parent.entry;
  return entry.extra < record.node_count ? record.nodes[entry.extra] : nullptr;
}

int FindFirstEntry(DirSearch& search, DirSearch* parent, Text path, Text name, uint8_t) {
  search = DirSearch{};
  search.parent = parent;
  search.depth = parent != nullptr ? parent->depth + 1 : 0;
  ListingSlot* parent_slot = parent != nullptr ? SlotOf(*parent) : nullptr;
  int fd;
  if (parent_slot != nullptr) {
    // `name` comes from the parent's record, which ends it with a NUL.
    fd = openat(parent_slot->fd, name.data, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else {
    fd = open(path.data, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && parent == nullptr) StartGatheringAhead(fd);
  }
  if (fd < 0) {
    search.ended = true;
    return errno;
  }
  Attach(search, fd);
  FolderNode* node = parent_slot != nullptr ? NodeOf(*parent) : nullptr;
  search.record = TakeRecord(node, fd, parent == nullptr);
  if (search.record != nullptr) {
    search.device = search.record->device;
    search.inode = search.record->inode;
  }
  return DeliverNext(search);
}

int FindNextEntry(DirSearch& search) {
  return DeliverNext(search);
}

void CloseSearch(DirSearch& search) {
  ReleaseRecord(search.record);
  search.record = nullptr;
  ListingSlot* slot = SlotOf(search);
  if (slot == nullptr) return;
  RestoreAbove(search, slot->fd);
  close(slot->fd);
  slot->owner = nullptr;
}

Text EntryName(const DirSearch& search) {
  return Text{search.name, search.name_size};
}

uint8_t EntryAttributes(const DirSearch& search) {
  return search.attributes;
}

int ListingDescriptor(const DirSearch& search) {
  ListingSlot* slot = SlotOf(search);
  return slot != nullptr ? slot->fd : -1;
}

}  // namespace sys
