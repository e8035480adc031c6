// Every open of the Linux layer below the source: files only as what the listing called
// them, folders only below the source. One place, so that no open forgets a rule.
#pragma once

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include "text/text.h"

namespace sys {

// A folder is opened from the source by its path below it where that path is no longer than
// the system resolves in one call (PATH_MAX less its NUL), and the folder no deeper than a
// bound that keeps the system's work on each path small; a folder beyond either is opened
// from its parent, which was below the source when it was opened.
constexpr size_t kLongestPathFromSource = 4095;
constexpr unsigned kDeepestFromSource = 64;

// Whether an entry `path_size` bytes below the source, `folders` folders down (a folder
// counting itself), is opened from the source by that path. The walk's folders, those asked
// of the workers and the files of a folder a worker gathered are all asked so.
constexpr bool OpensFromSource(size_t path_size, unsigned folders) {
  return path_size <= kLongestPathFromSource && folders <= kDeepestFromSource;
}

// A path below the source: the names down from it, joined by '/', without a separator at
// either end; a NUL follows. That of the source itself is empty. `part` (a name, or a path
// of several) put after the `size` bytes of such a path makes one this long:
constexpr size_t PathBelowSize(size_t size, size_t part_size) {
  return size + (size > 0 ? 1 : 0) + part_size;
}
// Puts `part` after the `size` bytes of the path below the source in `path`, with a NUL
// after it; the path's size then. Every path below the source is written so.
inline size_t AppendBelow(char* path, size_t size, Text part) {
  if (size > 0) path[size++] = '/';
  CopyBytes(path + size, part.data, part.size);
  size += part.size;
  path[size] = 0;
  return size;
}

// Who the listing found a file to be; an inode of 0 asks for no more than a regular file.
// Where the listing's inodes are not the files' own (`by_name`: sshfs and other FUSE file
// systems, overlayfs), the file is the one its name leads to when asked after the open.
struct ListedFile {
  uint64_t device, inode;
  bool by_name;
};

// The regular file `name` of the folder open as `dir_fd`, for reading, opened once as what
// it is now and then checked: -1 with errno ENXIO where it is anything else by now, ENOENT
// where it is another file than `listed`; either is closed unread. The open never blocks
// and never makes a terminal ours, so that a FIFO swapped in sees a reader come and go,
// nothing more. Never follows a link unless `through_link` (the entry is a link to a file),
// and then never through a descriptor link of /proc, whose target would be one of our own
// descriptors. `status` is the file's, from the descriptor.
int OpenRegularFile(int dir_fd, const char* name, bool through_link, ListedFile listed,
                    struct stat& status);

// The regular file at `path`, below the folder open as `dir_fd`, opened and checked as
// OpenRegularFile does: never through a link, never up, in the folders on the way too. -1
// with errno ENOSYS on kernels before Linux 5.6, which cannot resolve so.
int OpenRegularFileBelow(int dir_fd, const char* path, ListedFile listed);

// What the link `name` leads to, resolved as OpenRegularFile would: 0 with its `status`,
// else the errno. ENOENT, ENOTDIR and ELOOP say that it leads nowhere: it dangles, or loops.
// EPERM says that its way goes through /proc, whose descriptor links (/proc/self/root,
// /proc/self/fd/...) are never followed: their target could be one of our own descriptors.
// EMFILE and ENFILE say that no descriptor was free to ask with.
int StatThroughLink(int dir_fd, const char* name, struct stat& status);

// Whether a StatThroughLink that failed with `code` says that the link leads nowhere.
constexpr bool LeadsNowhere(int code) {
  return code == ENOENT || code == ENOTDIR || code == ELOOP;
}

// The folder `name` of the folder open as `dir_fd`, which `name` may only descend from:
// never through a link, never up. With `dir_fd` the source and `name` a path below it, the
// folder is below the source at the moment it is opened. -1 with errno on failure.
int OpenFolderBelow(int dir_fd, const char* name);

// The very folder open as `folder_fd`, opened again, to be listed from its start: a share's
// listing may be read once for each open (sshfs), so that seeking back to its start gives
// nothing. -1 with errno on failure.
int OpenFolderAfresh(int folder_fd);

}  // namespace sys
