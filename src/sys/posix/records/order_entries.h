// The order in which a folder's entries reach the walk: the order people read names in, so
// that a page lists a folder as ls and file managers show it, not in the file system's hash
// order. The record is complete here, before the walk takes it, and no read is out for it.
#pragma once

#include <stddef.h>

#include <algorithm>

#include "sys/posix/records/folder_record.h"
#include "text/name_order.h"

namespace sys {

void OrderEntries(FolderRecord& record);

// Sorts items[0..count) in place by the names that name_of(item) gives, in O(n log n).
template <typename Item, typename NameOf>
void SortByName(Item* items, size_t count, NameOf name_of) {
  std::sort(items, items + count, [&name_of](const Item& a, const Item& b) {
    return CompareNames(name_of(a), name_of(b)) < 0;
  });
}

}  // namespace sys
