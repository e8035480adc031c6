// The order in which a folder's entries are handed to the walk: names as people read them,
// the same on every run and machine (see name_order.cpp for the rule).
#pragma once

#include <stddef.h>

#include "text/text.h"

namespace sys {

// Negative when a comes first, positive when b does; zero only for the same bytes.
int CompareNames(Text a, Text b);

// Sorts items[0..count) in place by the names that name_of(item) gives, in O(n log n) with
// no memory beyond a few items on the stack. A heap sort: it cannot be led into quadratic
// time by a folder of hostile names, and it needs no buffer of its own.
template <typename Item, typename NameOf>
void SortByName(Item* items, size_t count, NameOf name_of);

// The heap sort behind SortByName.
template <typename Item, typename NameOf>
void SiftDownByName(Item* items, size_t root, size_t count, NameOf& name_of) {
  Item moving = items[root];
  Text moving_name = name_of(moving);
  for (;;) {
    size_t child = 2 * root + 1;
    if (child >= count) break;
    if (child + 1 < count && CompareNames(name_of(items[child]), name_of(items[child + 1])) < 0) {
      ++child;
    }
    if (CompareNames(moving_name, name_of(items[child])) >= 0) break;
    items[root] = items[child];
    root = child;
  }
  items[root] = moving;
}

template <typename Item, typename NameOf>
void SortByName(Item* items, size_t count, NameOf name_of) {
  for (size_t root = count / 2; root-- > 0;) SiftDownByName(items, root, count, name_of);
  for (size_t end = count; end-- > 1;) {
    Item last = items[end];
    items[end] = items[0];
    items[0] = last;
    SiftDownByName(items, 0, end, name_of);
  }
}

}  // namespace sys
