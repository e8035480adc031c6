// Where the page goes: the index path's links followed to the name that is no link, as an
// open of that path would follow them for this user, and no further.
#pragma once

#include <limits.h>

#include "text/text.h"

namespace sys {

struct PagePlace {
  int folder_fd;            // the folder that holds the page, open as a place
  char name[NAME_MAX + 1];  // the page's name in it: a file, something else, or nothing
};

// 0 and `place` filled, or the system's code: ELOOP for a chain of links longer than the
// system follows, EACCES for a link the sticky-folder rule (folder_rules.h) refuses.
int FindPagePlace(Text path, PagePlace& place);

}  // namespace sys
