// Gathering one folder whole: its listing from getdents64, the kind and size of every entry
// and, through an io_uring where there is one, the tags of every tagged file. The same code
// serves the walk and the workers ahead of it; each thread has a gatherer of its own.
#pragma once

#include "sys/posix/gather/file_reads.h"
#include "sys/posix/gather/uring.h"
#include "sys/posix/records/folder_record.h"

namespace sys {

constexpr size_t kListingBytes = 32 * 1024;  // a few calls for a large folder
// The kernel's threads a ring may start for reads that block.
constexpr unsigned kKernelWorkersARing = 4;

struct Gatherer {
  Ring ring;
  bool has_ring;
  // Whether the listing's inodes are the files' own on the device of the last folder listed.
  uint64_t inodes_device;
  bool inodes_own, inodes_known;
  // A worker's gatherer counts the folders whose open or listing slept in the kernel.
  bool counts_waits, watching;
  long sleeps_before;  // the thread's, when the folder being watched was opened
  uint64_t calls_waited;
  const char* new_page_name;  // in the folder being listed, where the run's new page is there
  alignas(8) char listing[kListingBytes];
  FileReads reads;
};

// Sets up the gatherer's ring, if `with_ring` and the system has one; `counts_waits` asks
// for StorageWaits.
void StartGatherer(Gatherer& gatherer, bool with_ring, bool counts_waits);
void StopGatherer(Gatherer& gatherer);

// Lists the folder open as `fd` into `record` and asks for its trailers, which come in
// through TakeReadAheads: the record is complete once none is out, and `fd` must stay open
// until then. The record is whole when its status stays 0.
void ListFolder(Gatherer& gatherer, int fd, FolderRecord& record);

// Takes in the trailers that have come, for whichever record; when `wait`, waits for one at
// least, if any is out.
void TakeReadAheads(Gatherer& gatherer, bool wait);

// The times the file system kept the gatherer waiting: folders whose open or listing slept
// in the kernel, and reads of files whose data was not in memory. Only the calls
// themselves are watched, so a lock, the allocator or a busy processor never counts.
uint64_t StorageWaits(const Gatherer& gatherer);

// The folder `path` below the folder open as `dir_fd`, as OpenFolderBelow opens it, for
// ListFolder next; counted in StorageWaits where the open or the listing's first block
// slept.
int OpenFolderToGather(Gatherer& gatherer, int dir_fd, const char* path);
// The link `name` of the folder open as `fd`, whose entry says it wants a descriptor
// (WantsDescriptor), asked again, its tags left to the probe; false where it leads to a
// folder, which is neither walked nor listed.
bool DescribeLinkAgain(int fd, const char* name, EntryRecord& entry);

// The folder open as `fd`, listed and with its trailers in.
void GatherFolder(Gatherer& gatherer, int fd, FolderRecord& record);

}  // namespace sys
