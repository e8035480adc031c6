// The order in which a folder's entries are handed to the walk: names as people read them,
// the same on every run and machine (see name_order.cpp for the rule).
#pragma once

#include <stddef.h>

#include <algorithm>

#include "text/text.h"

namespace sys {

// Negative when a comes first, positive when b does; zero only for the same bytes.
int CompareNames(Text a, Text b);

// Sorts items[0..count) in place by the names that name_of(item) gives, in O(n log n).
template <typename Item, typename NameOf>
void SortByName(Item* items, size_t count, NameOf name_of) {
  std::sort(items, items + count, [&name_of](const Item& a, const Item& b) {
    return CompareNames(name_of(a), name_of(b)) < 0;
  });
}

}  // namespace sys
