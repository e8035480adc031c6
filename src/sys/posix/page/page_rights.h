// The old page's rights, given to the new file that replaces it, as an in-place write would
// keep them: owner and group where the run may set them, the mode with its setuid, setgid
// and sticky bits, and the access ACL. What cannot be kept is said on standard error, and
// never given to anyone else instead: a group the page cannot keep gets no rights.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "text/text.h"

namespace sys {

struct PageRights {
  uid_t owner;
  gid_t group;
  mode_t mode;     // with its setuid, setgid and sticky bits
  char acl[4096];  // the system.posix_acl_access attribute as the kernel gives it
  int acl_size;    // 0: no ACL; -1: one that could not be read
  int acl_code;    // why not
};

// The rights of the old page, open as `fd` and seen as `status`.
void ReadPageRights(int fd, const struct stat& status, PageRights& rights);

// Gives `rights` to the new file `fd`, made by this run with no rights but its owner's;
// `name` is the page as given, for what is said. 0, or the code of a failure to set the mode.
int GivePageRights(int fd, const PageRights& rights, Text name);

}  // namespace sys
