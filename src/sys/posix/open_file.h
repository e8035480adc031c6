// Every open of the Linux layer below the source: files only as what the listing called
// them, folders only below the source. One place, so that no open forgets a rule.
#pragma once

#include <stddef.h>
#include <sys/stat.h>

namespace sys {

// A folder is opened from the source by its path below it where that path is no longer than
// the system resolves in one call (PATH_MAX less its NUL), and the folder no deeper than a
// bound that keeps the system's work on each path small; a folder beyond either is opened
// from its parent, which was below the source when it was opened.
constexpr size_t kLongestPathFromSource = 4095;
constexpr unsigned kDeepestFromSource = 64;

// The regular file `name` of the folder open as `dir_fd`, for reading: -1 when it is
// anything else by now, which is then never opened: opened first as a place only, checked,
// and then the very file of that place opened through the thread's own descriptor link (a FIFO's
// writer never sees a reader, a device never acts). Never follows a link unless `through_link` (the
// entry is a link to a file), and then never through a descriptor link of /proc, whose target would
// be one of our own descriptors. Without /proc the file is opened as it stands, without
// blocking, and checked before any read.
int OpenRegularFile(int dir_fd, const char* name, bool through_link);

// Where /proc is missing (a bare chroot or container), or only one descriptor is left: the
// file opened as what it is now, without blocking and never through a link put in its place,
// and read only once it is found to be a regular file. A FIFO swapped in then sees a reader
// come and go, nothing more.
int OpenFileInOneStep(int dir_fd, const char* name, bool through_link);

// The regular file at `path`, below the folder open as `dir_fd`, opened as OpenRegularFile
// opens one (or in one step): never through a link, never up, in the folders on the way
// too. -1 with errno ENOSYS on kernels before Linux 5.6, which cannot resolve so.
int OpenRegularFileBelow(int dir_fd, const char* path, bool in_one_step);

// The two steps of OpenRegularFile. The place of `name`, as OpenRegularFile resolves it: a
// descriptor that opens nothing of the file, to be checked with fstat; then the file of the
// place opened for reading, once it is found to be a regular file. The place is closed.
int OpenPlace(int dir_fd, const char* name, bool through_link);
int OpenPlacedFile(int place);

// Whether the file opened by OpenRegularFile is read around the page cache, straight from the
// disk in aligned blocks, from now on; false where its file system refuses it.
bool ReadAroundCache(int fd, bool around);

// What the link `name` leads to, resolved as OpenRegularFile would; false when it leads
// nowhere, so that a link into /proc's descriptor links counts as one that dangles.
bool StatThroughLink(int dir_fd, const char* name, struct stat& status);

// The folder `name` of the folder open as `dir_fd`, which `name` may only descend from:
// never through a link, never up. With `dir_fd` the source and `name` a path below it, the
// folder is below the source at the moment it is opened. -1 with errno on failure.
int OpenFolderBelow(int dir_fd, const char* name);

}  // namespace sys
