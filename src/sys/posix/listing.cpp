// Directory listing on Linux: getdents64 on a directory opened relative to its parent.
//
// Only the deepest kSlots levels of the walk hold a descriptor and a buffer, so that a
// tree of any depth is walked with a fixed number of open directories. A level that
// gives up its slot remembers where its listing stood; on the way back up it is opened
// again through ".." of the level below, checked to be the same directory, and its
// listing goes on from there.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/posix/look_ahead.h"
#include "sys/system.h"

namespace sys {

namespace {

// 8 levels hold a music collection whole; deeper trees reopen now and then.
constexpr unsigned kSlots = kLookAheadWindows;
constexpr size_t kBufferSize = 64 * 1024;  // large reads: few calls, good on cold disks
constexpr int kNoMoreEntries = 18;
constexpr uint8_t kDirectoryAttribute = 0x10;

}  // namespace

struct ListingSlot {
  DirSearch* owner;
  int fd;
  size_t position, end;
  alignas(8) char buffer[kBufferSize];
  LookAhead ahead;  // of the entries from `position` on
  const EntryFacts* current;
};

static ListingSlot Slots[kSlots];

static ListingSlot* SlotOf(const DirSearch& search) {
  ListingSlot& slot = Slots[search.depth % kSlots];
  return slot.owner == &search ? &slot : nullptr;
}

static void Evict(ListingSlot& slot) {
  DirSearch& owner = *slot.owner;
  Settle(slot.ahead);
  struct stat status;
  if (fstat(slot.fd, &status) == 0) {
    owner.device = status.st_dev;
    owner.inode = status.st_ino;
    owner.evicted = true;
  } else {
    owner.ended = true;
  }
  close(slot.fd);
  slot.owner = nullptr;
}

static void Attach(DirSearch& search, int fd) {
  ListingSlot& slot = Slots[search.depth % kSlots];
  if (slot.owner != nullptr) Evict(slot);
  slot.owner = &search;
  slot.fd = fd;
  slot.position = slot.end = 0;
}

// Opens the evicted `search` again through `up` ("..", "../..", ...) from the directory
// of a level below it; false when that is not the same directory any more.
static bool Restore(DirSearch& search, int below_fd, const char* up) {
  search.evicted = false;
  int fd = openat(below_fd, up, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status;
  bool same = fd >= 0 && fstat(fd, &status) == 0 && status.st_dev == search.device &&
              status.st_ino == search.inode;
  if (!same || lseek(fd, search.resume_offset, SEEK_SET) < 0) {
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

// Fills in the current entry from the one the system listed; false for an entry that is
// not shown: a link to a directory is neither walked nor listed.
static bool Describe(DirSearch& search, int fd, const dirent64& entry, const EntryFacts& facts) {
  search.name = entry.d_name;
  search.name_size = TextOf(entry.d_name).size;
  search.attributes = 0;
  search.regular = false;
  search.size = 0;
  unsigned char type = entry.d_type;
  struct stat status;
  if (type == DT_UNKNOWN) {
    if (fstatat(fd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return true;
    type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
  }
  if (type == DT_DIR) {
    search.attributes = kDirectoryAttribute;
  } else if (type == DT_REG || type == DT_LNK) {
    EntryFacts asked;
    const EntryFacts* known = &facts;
    if (!facts.fetched) {
      StatEntry(fd, entry.d_name, type == DT_LNK, asked);
      known = &asked;
    }
    if (known->is_dir_link) return false;
    search.regular = known->regular;
    search.size = known->size;
  }
  // FIFOs, sockets and devices: listed with size 0 and never touched.
  return true;
}

static int DeliverNext(DirSearch& search) {
  ListingSlot* slot = SlotOf(search);
  if (search.ended || slot == nullptr) return kNoMoreEntries;
  for (;;) {
    if (slot->position >= slot->end) {
      ssize_t got = getdents64(slot->fd, slot->buffer, sizeof slot->buffer);
      if (got <= 0) {
        search.ended = true;
        return got == 0 ? kNoMoreEntries : errno;
      }
      slot->position = 0;
      slot->end = static_cast<size_t>(got);
      slot->ahead.end = 0;
    }
    if (slot->position >= slot->ahead.end) {
      LookAheadAt(slot->ahead, search.depth % kSlots, slot->fd, slot->buffer, slot->position,
                  slot->end);
    }
    const dirent64& entry = *reinterpret_cast<const dirent64*>(slot->buffer + slot->position);
    slot->position += entry.d_reclen;
    search.resume_offset = entry.d_off;
    slot->current = &TakeFacts(slot->ahead);
    if (Describe(search, slot->fd, entry, *slot->current)) return 0;
  }
}

int FindFirstEntry(DirSearch& search, DirSearch* parent, Text path, Text name, uint8_t) {
  search = DirSearch{};
  search.parent = parent;
  search.depth = parent != nullptr ? parent->depth + 1 : 0;
  ListingSlot* parent_slot = parent != nullptr ? SlotOf(*parent) : nullptr;
  int fd;
  if (parent_slot != nullptr) {
    // `name` comes from the parent's listing, which ends it with a NUL.
    fd = openat(parent_slot->fd, name.data, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else {
    fd = open(path.data, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    search.ended = true;
    return errno;
  }
  Attach(search, fd);
  return DeliverNext(search);
}

int FindNextEntry(DirSearch& search) {
  return DeliverNext(search);
}

void CloseSearch(DirSearch& search) {
  ListingSlot* slot = SlotOf(search);
  if (slot == nullptr) return;
  RestoreAbove(search, slot->fd);
  Settle(slot->ahead);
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

const EntryFacts* CurrentFacts(const DirSearch& search) {
  ListingSlot* slot = SlotOf(search);
  return slot != nullptr ? slot->current : nullptr;
}

}  // namespace sys
