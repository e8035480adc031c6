#include "scan/walk.h"

#include "index/document.h"
#include "run/console.h"
#include "sys/system.h"

// One path for the whole walk: each level appends its entry's name and cuts it off
// again, so that memory grows with the depth of the tree only. A NUL always follows.
static char Path[sys::kPathCapacity];

bool IsDotName(Text name) {
  return SameText(name, Text{"..", 2}) || SameText(name, Text{".", 1});
}

// The path of `name` below the directory whose path has `dir_size` bytes, or false when
// it would not fit: such an entry is left out rather than cut into another path.
static bool ExtendPath(size_t dir_size, Text name, size_t& entry_size) {
  if (sys::kPathCapacity - dir_size < name.size + 2) return false;
  Path[dir_size] = sys::kPathSeparator;
  CopyBytes(Path + dir_size + 1, name.data, name.size);
  entry_size = dir_size + 1 + name.size;
  Path[entry_size] = 0;
  return true;
}

static void ScanLevel(size_t dir_size, Text dir_name, sys::DirSearch* parent);

// One entry of the level whose path has `dir_size` bytes: a folder walked, a file listed.
static void VisitEntry(size_t dir_size, Text name, sys::DirSearch& search) {
  size_t entry_size = 0;
  bool folder = (sys::EntryAttributes(search) & sys::kDirectoryAttribute) != 0;
  if (!ExtendPath(dir_size, name, entry_size)) {
    sys::LeaveOutEntry(Text{Path, dir_size}, name, folder);
    return;
  }
  if (folder) {
    ScanLevel(entry_size, name, &search);
    WriteProgressMark();
  } else {
    WriteEntry(Text{Path, entry_size}, name, search);
  }
  Path[dir_size] = 0;
}

static void ScanLevel(size_t dir_size, Text dir_name, sys::DirSearch* parent) {
  sys::DirSearch search;
  int status =
      sys::FindFirstEntry(search, parent, Text{Path, dir_size}, dir_name, sys::kListedAttributes);
  while (status == 0) {
    Text name = sys::EntryName(search);
    if (!IsDotName(name)) VisitEntry(dir_size, name, search);
    status = sys::FindNextEntry(search);
  }
  sys::CloseSearch(search);
}

void ScanDirectory(Text source_dir) {
  if (source_dir.size >= sys::kPathCapacity) return;
  CopyBytes(Path, source_dir.data, source_dir.size);
  Path[source_dir.size] = 0;
  ScanLevel(source_dir.size, Text{"", 0}, nullptr);
}
