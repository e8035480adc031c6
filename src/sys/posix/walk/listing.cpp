// Directory listing on Linux: each folder opened below the source and gathered whole into a
// record, by the walk or by a worker ahead of it, before its first entry is delivered.
//
// Only the deepest kOpenLevels levels of the walk hold a descriptor (descriptor_budget.h),
// so that a tree of any depth is walked with a fixed number of open folders; where
// descriptors run out, the shallowest level gives up its own. A level that gives up its
// descriptor keeps its record; on the way back up its folder is opened again, checked to be
// the same folder, and its entries go on from there. A folder a worker gathered is not
// opened by the walk at all until it needs the folder itself (a file to read, a subfolder
// too deep to open from the source), and then checked in the same way. A folder that cannot
// be opened or listed, or opened again, is named on standard error, and the walk goes on
// without what it could not see.
//
// Who touches what. Everything here runs on the walk's thread alone and takes no lock:
// - the levels (DirSearch, on the walk's stack), with their records and flags;
// - Slots, the descriptors of the deepest kOpenLevels levels, and Deepest;
// - the walk's gatherer (WalkGatherer, walk_setup.cpp), and the records it gathers.
// A worker's record reaches the walk whole, through the walk queue (gather/walk_queue.h), and
// is the walk's alone from then on. Of the source's descriptors (fs/source_dir.h), the copy
// kept open is set before any worker starts and only read after, by the walk and the
// workers; the source's level takes its own once.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/posix/console/losses.h"
#include "sys/posix/fs/open_file.h"
#include "sys/posix/fs/source_dir.h"
#include "sys/posix/gather/gather.h"
#include "sys/posix/gather/queue.h"
#include "sys/posix/gather/walk_queue.h"
#include "sys/posix/records/order_entries.h"
#include "sys/posix/walk/descriptor_budget.h"
#include "sys/posix/walk/listing.h"
#include "sys/posix/walk/walk_setup.h"
#include "sys/posix/walk/walk_stack.h"
#include "sys/system.h"

namespace sys {

struct ListingSlot {
  DirSearch* owner;
  int fd;
};

static ListingSlot Slots[kOpenLevels];

// The deepest level of the walk; the others follow through `parent`. The probe is handed a
// level as the core's const listing: the listing finds its own here, to open its folder again.
static DirSearch* Deepest;

static ListingSlot* SlotOf(const DirSearch& search) {
  ListingSlot& slot = Slots[search.depth % kOpenLevels];
  return slot.owner == &search ? &slot : nullptr;
}

static void Evict(ListingSlot& slot) {
  slot.owner->evicted = true;
  close(slot.fd);
  slot.owner = nullptr;
}

static void Attach(DirSearch& search, int fd) {
  ListingSlot& slot = Slots[search.depth % kOpenLevels];
  if (slot.owner != nullptr) Evict(slot);
  slot.owner = &search;
  slot.fd = fd;
}

// Gives up the descriptor of the shallowest open level but `keep`, which is opened again
// when the walk gets back to it; false when there is none to give up.
static bool FreeADescriptor(const DirSearch* keep) {
  ListingSlot* shallowest = nullptr;
  for (ListingSlot& slot : Slots) {
    if (slot.owner == nullptr || slot.owner == keep) continue;
    if (shallowest == nullptr || slot.owner->depth < shallowest->owner->depth) shallowest = &slot;
  }
  if (shallowest == nullptr) return false;
  Evict(*shallowest);
  return true;
}

// Runs `ran_out` until it succeeds or fails for another reason than a want of descriptors,
// which it says by its result. While descriptors run out, the open levels but `keep` give
// theirs up one by one, and `ran_out` runs again after each; past the last of them it runs
// once more, since other threads' descriptors come and go.
template <typename Attempt>
static void WithRoom(const DirSearch* keep, Attempt ran_out) {
  for (bool last = false; ran_out() && !last;) last = !FreeADescriptor(keep);
}

// Runs `open`, which gives a descriptor or -1 with errno, with room made as WithRoom makes it.
template <typename Open>
static int OpenWithRoom(const DirSearch* keep, Open open) {
  int fd = -1;
  WithRoom(keep, [&] {
    fd = open();
    return fd < 0 && (errno == EMFILE || errno == ENFILE);
  });
  return fd;
}

// Names the folder once, with the reason its entries (or the rest of them) are left out.
static int LeaveOut(DirSearch& search, int code) {
  if (!search.reported) ReportFolderLeftOut(Text{search.path, search.path_size}, code);
  search.reported = true;
  return code;
}

static size_t SizeBelowSource(const DirSearch& search) {
  return search.path_size - search.below_at;
}

// Whether the folder of `search` is opened from the source by its path below it: so that
// it is below the source at that moment, whatever moved meanwhile.
static bool FromSource(const DirSearch& search) {
  return SourceDescriptor() >= 0 && OpensFromSource(SizeBelowSource(search), search.depth);
}

// Writes the path below the source of `search`'s folder into `path`, which has room for
// kLongestPathFromSource bytes and a NUL; its size. The walk's own path goes on below this
// level while a deeper one is open: hence a copy.
static size_t WritePathBelow(const DirSearch& search, char* path) {
  return AppendBelow(path, 0, Text{search.path + search.below_at, SizeBelowSource(search)});
}

// The folder of `search` opened from the source, by its path below it.
static int OpenFromSource(const DirSearch& search) {
  int source = SourceDescriptor();
  if (SizeBelowSource(search) == 0) return fcntl(source, F_DUPFD_CLOEXEC, 0);
  char path[kLongestPathFromSource + 1];
  WritePathBelow(search, path);
  return OpenFolderBelow(source, path);
}

static bool IsFolderOf(int fd, uint64_t device, uint64_t inode) {
  struct stat status;
  return fstat(fd, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

// Opens the evicted `search` again, through `up` ("..", "../..", ...) from the folder of a
// level below it where the path is long; false when that is not the same folder any more.
static bool Restore(DirSearch& search, int below_fd, const char* up) {
  search.evicted = false;
  int fd = OpenWithRoom(nullptr, [&] {
    return FromSource(search) ? OpenFromSource(search)
                              : openat(below_fd, up, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  int code = fd < 0 ? errno : ENOENT;
  if (fd < 0 || !IsFolderOf(fd, search.device, search.inode)) {
    if (fd >= 0) close(fd);
    search.ended = true;  // the tree has changed under us
    if (search.record != nullptr && search.next < search.record->count) LeaveOut(search, code);
    errno = code;
    return false;
  }
  Attach(search, fd);
  return true;
}

// On the way up from `search`: the nearest level above it that holds no descriptor is
// opened again. A level that cannot be ends there, and the one above it is tried, one ".."
// further, so that the walk goes on above a folder it lost; but never kOpenLevels levels up,
// whose slot is the closing level's own.
static void RestoreAbove(const DirSearch& search, int fd) {
  char up[3 * kOpenLevels] = "..";
  DirSearch* level = search.parent;
  for (unsigned hops = 1; hops < kOpenLevels && level != nullptr && SlotOf(*level) == nullptr;
       ++hops) {
    if (level->evicted && Restore(*level, fd, up)) return;
    CopyBytes(up + 3 * hops - 1, "/..", 4);
    level = level->parent;
  }
}

// Makes `entry` the current entry of `search`, named on standard error where its status
// could not be asked.
static void SetCurrentEntry(DirSearch& search, const EntryRecord& entry) {
  if (entry.stat_error != 0) {
    ReportEntryNotStated(Text{search.path, search.path_size},
                         Text{NameOf(*search.record, entry), entry.name_size}, entry.stat_error);
  }
  search.entry = &entry;
  search.name = NameOf(*search.record, entry);
  search.name_size = entry.name_size;
  search.attributes = entry.kind == EntryKind::kFolder ? kDirectoryAttribute : 0;
  search.regular = entry.kind == EntryKind::kFile;
  search.size = entry.size;
}

// The folder of `search`, opened again where the walk needs it; -1 where it is not open.
static int ListingDescriptor(DirSearch& search) {
  ListingSlot* slot = SlotOf(search);
  if (slot != nullptr) return slot->fd;
  errno = ENOENT;  // the folder could not be opened again on the way back up
  if (!search.unopened) return -1;
  search.unopened = false;
  return Restore(search, -1, nullptr) ? SlotOf(search)->fd : -1;
}

// A link whose target its gatherer could not ask for want of a descriptor is asked again,
// with room made as WithRoom makes it. False where it leads to a folder, which is neither
// walked nor listed.
static bool FollowLinkAgain(DirSearch& search, EntryRecord& entry) {
  bool listed = true;
  WithRoom(&search, [&] {
    int dir_fd = ListingDescriptor(search);
    if (dir_fd < 0) {
      entry.stat_error = StatErrorOf(errno);
      return false;
    }
    listed = DescribeLinkAgain(dir_fd, NameOf(*search.record, entry), entry);
    return listed && WantsDescriptor(entry);
  });
  return listed;
}

static int DeliverNext(DirSearch& search) {
  FolderRecord* record = search.record;
  if (search.ended || record == nullptr) return kListingEnded;
  // A level no subfolder reopened on the way up (its restore was tried from there and
  // failed for a deeper one) is opened from the source, or ends named.
  if (SlotOf(search) == nullptr && !search.unopened &&
      !(search.evicted && FromSource(search) && Restore(search, -1, nullptr))) {
    if (!search.ended && search.next < record->count) LeaveOut(search, ENOENT);
    search.ended = true;
    return kListingEnded;
  }
  for (;;) {
    if (search.next >= record->count) {
      search.ended = true;
      return kListingEnded;
    }
    EntryRecord& entry = record->entries[search.next++];
    if (!WantsDescriptor(entry) || FollowLinkAgain(search, entry)) break;
  }
  SetCurrentEntry(search, record->entries[search.next - 1]);
  return 0;
}

static int OpenSubfolder(const DirSearch& search, DirSearch& parent, Text name) {
  bool from_source = FromSource(search);
  int parent_fd = from_source ? -1 : ListingDescriptor(parent);
  // `name` comes from the parent's record, which ends it with a NUL. A folder opened from
  // the source needs nothing of its parent's: where descriptors run out, the parent gives
  // up its own too, and is opened again on the way back.
  return OpenWithRoom(from_source ? nullptr : &parent, [&] {
    return from_source ? OpenFromSource(search) : OpenFolderBelow(parent_fd, name.data);
  });
}

// The walk's own record of the folder open as `fd`; null without memory for the record
// itself.
static FolderRecord* GatherOwn(DirSearch& search, int fd) {
  size_t below = FromSource(search) ? SizeBelowSource(search) : kNoPath;
  FolderRecord* record = NewRecord(below, nullptr, nullptr);
  if (record == nullptr) return nullptr;
  record->depth = search.depth;
  GatherFolder(WalkGatherer(), fd, *record);
  OrderEntries(*record);
  ShrinkRecord(*record);
  return record;
}

// The walk queue's node of the folder that `parent`'s current entry is, where it has one.
static FolderNode* NodeOf(const DirSearch* parent) {
  return parent != nullptr ? NodeOfEntry(*parent->record, *parent->entry) : nullptr;
}

static bool OutOfMemory(const FolderRecord* record) {
  return record == nullptr || record->status == ENOMEM;
}

// The folder open as `fd`, gathered by the walk; its subfolders go to the queue. Where
// memory runs out while workers hold records ahead, the workers are stopped and their
// memory given back, and the folder is opened afresh and listed again: the walk then goes
// on alone, and workers never leave out what the walk alone would list.
static FolderRecord* GatherHere(DirSearch& search, int fd) {
  FolderRecord* record = GatherOwn(search, fd);
  if (OutOfMemory(record) && (QueueRunning() || WalkQueueActive())) {
    FreeRecord(record);
    WalkQueueStop();
    int again = OpenFolderAfresh(fd);
    record = again >= 0 ? GatherOwn(search, again) : nullptr;
    if (again >= 0) close(again);
  }
  if (record == nullptr) return nullptr;
  // A listing cut short by memory would show an arbitrary part of the folder: it is left
  // out whole, as its report says. One the system cut short keeps what it listed.
  if (record->status == ENOMEM) EmptyRecord(*record);
  if (record->status != 0) LeaveOut(search, record->status);
  FolderNode* node = NodeOf(search.parent);  // none once the queue has stopped
  if (search.parent == nullptr && QueueRunning() && AddNodes(*record)) {
    WalkQueueStart(*record);
  } else if (node != nullptr && AddNodes(*record)) {
    WalkQueueAdd(*node, *record);
  }
  return record;
}

int FindFirstEntry(DirSearch& search, DirSearch* parent, Text path, Text name, uint8_t) {
  search = DirSearch{};
  search.parent = parent;
  Deepest = &search;
  search.depth = parent != nullptr ? parent->depth + 1 : 0;
  search.path = path.data;
  search.path_size = path.size;
  search.below_at = parent == nullptr           ? path.size
                    : parent->parent == nullptr ? path.size - name.size
                                                : parent->below_at;
  search.ended = true;  // until its record is in
  if (!StackRoomLeft()) return LeaveOut(search, ENOMEM);
  FolderNode* node = NodeOf(parent);
  search.record = node != nullptr ? WalkQueueTake(*node) : nullptr;
  // A worker opened the folder below the source and gathered it: the walk opens it only if
  // it comes to need the folder itself.
  search.unopened = search.record != nullptr;
  if (search.record == nullptr) {
    int fd = parent != nullptr ? OpenSubfolder(search, *parent, name) : TakeSourceListing();
    // Without its source the page would be empty: the run fails as the check would have.
    if (fd < 0 && parent == nullptr) Fail(Failure::kSourceDir, path, static_cast<uint32_t>(errno));
    if (fd < 0) return LeaveOut(search, errno);
    Attach(search, fd);
    search.record = GatherHere(search, fd);
    if (search.record == nullptr) return LeaveOut(search, ENOMEM);
  }
  search.device = search.record->device;
  search.inode = search.record->inode;
  search.ended = false;
  return DeliverNext(search);
}

int FindNextEntry(DirSearch& search) {
  return DeliverNext(search);
}

void CloseSearch(DirSearch& search) {
  Deepest = search.parent;
  if (search.record != nullptr) WalkQueueRelease(*search.record);
  FreeRecord(search.record);
  search.record = nullptr;
  ListingSlot* slot = SlotOf(search);
  if (slot == nullptr) return;
  int fd = slot->fd;
  slot->owner = nullptr;
  // A level above that is opened again from the source needs nothing of this one: its
  // descriptor goes first, so that where descriptors run out there is room for that one.
  if (search.parent != nullptr && FromSource(*search.parent)) {
    close(fd);
    fd = -1;
  }
  RestoreAbove(search, fd);
  if (fd >= 0) close(fd);
}

Text EntryName(const DirSearch& search) {
  return Text{search.name, search.name_size};
}

uint8_t EntryAttributes(const DirSearch& search) {
  return search.attributes;
}

// A file of a folder that a worker gathered and the walk has not opened is opened from the
// source by its path below it. That costs no call to open the folder again, and works where
// the folder was renamed or swapped since, which opening it again would refuse: a file of
// the same name in the folder swapped in is read then. Either way the file is checked to be
// a regular file, though not which one.
static int OpenListedFileOnce(DirSearch& search) {
  bool through_link = search.entry->through_link;
  ListedFile listed{};
  size_t size = PathBelowSize(SizeBelowSource(search), search.name_size);
  if (search.unopened && !through_link && SourceDescriptor() >= 0 &&
      OpensFromSource(size, search.depth)) {
    char path[kLongestPathFromSource + 1];
    AppendBelow(path, WritePathBelow(search, path), Text{search.name, search.name_size});
    int fd = OpenRegularFileBelow(SourceDescriptor(), path, listed);
    if (fd >= 0 || errno != ENOSYS) return fd;
  }
  int dir_fd = ListingDescriptor(search);
  if (dir_fd < 0) return -1;
  struct stat status;
  return OpenRegularFile(dir_fd, search.name, through_link, listed, status);
}

// The walk's own level that `search` is.
static DirSearch& LevelOf(const DirSearch& search) {
  DirSearch* level = Deepest;
  while (level != &search) level = level->parent;
  return *level;
}

int OpenListedFile(const DirSearch& search) {
  DirSearch& level = LevelOf(search);
  return OpenWithRoom(&level, [&] { return OpenListedFileOnce(level); });
}

}  // namespace sys
