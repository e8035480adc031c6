// Links on a POSIX system lead from the folder that holds the index file to each file,
// so that the page works where it is written and when the tree moves with it.
#include <limits.h>
#include <stdlib.h>

#include "sys/posix/fs/folder_part.h"
#include "sys/posix/fs/source_dir.h"
#include "sys/system.h"
#include "text/zero_ended.h"

namespace sys {

static char Prefix[4 * PATH_MAX];

// The folder that holds `file`, as given.
static void FolderOf(Text file, char (&folder)[PATH_MAX]) {
  Text part = FolderPartOf(file);
  CopyZeroEnded(part.size > 0 ? part : TextOf("."), folder);
}

static size_t CountComponents(const char* absolute) {
  size_t count = 0;
  for (const char* c = absolute; *c != 0; ++c) count += *c == '/' && c[1] != 0;
  return count;
}

// The length of the leading components that the absolute paths `a` and `b` share.
static size_t CommonLength(const char* a, const char* b) {
  size_t common = 0;
  for (size_t i = 0;; ++i) {
    bool a_ends = a[i] == 0 || a[i] == '/';
    bool b_ends = b[i] == 0 || b[i] == '/';
    if (a_ends && b_ends) {
      common = i == 0 && a[i] == 0 ? 0 : i;
      if (a[i] == 0 || b[i] == 0) return common;
    }
    if (a[i] != b[i]) return common;
  }
}

// How to get from the absolute folder `from` to the absolute folder `to`, ending in '/'
// unless it is empty.
static size_t RelativePath(const char* from, const char* to, char* out, size_t room) {
  size_t common = CommonLength(from, to);
  size_t ups = CountComponents(from + common);
  const char* down = to + common;
  while (*down == '/') ++down;
  size_t down_size = TextOf(down).size;
  if (ups * 3 + down_size + 1 >= room) return 0;
  size_t size = 0;
  for (size_t i = 0; i < ups; ++i) {
    CopyBytes(out + size, "../", 3);
    size += 3;
  }
  CopyBytes(out + size, down, down_size);
  size += down_size;
  if (down_size > 0) out[size++] = '/';
  return size;
}

LinkBase LinkBaseFor(Text source_dir, Text index_file_name) {
  LinkBase base{Text{"", 0}, source_dir.size + 1};
  static char index_folder[PATH_MAX];
  FolderOf(index_file_name, index_folder);
  // The source as its check opened it: the walk lists that folder.
  const char* source = CheckedSourcePath();
  static char real_index[PATH_MAX];
  if (source == nullptr || realpath(index_folder, real_index) == nullptr) {
    return base;  // nothing will be listed, or nothing better can be said
  }
  base.prefix = Text{Prefix, RelativePath(real_index, source, Prefix, sizeof Prefix)};
  return base;
}

}  // namespace sys
