// The order in which a folder's entries are handed to the walk: names as people read them,
// the same on every run and machine (see name_order.cpp for the rule).
#pragma once

#include <stddef.h>

#include "text/text.h"

namespace sys {

// Negative when a comes first, positive when b does; zero only for the same bytes.
int CompareNames(Text a, Text b);

// Sorts items[0..count) in place by the names that name_of(item) gives, in O(n log n), with
// no memory beyond a few items and O(log n) frames on the stack. Item is copied by assignment.
template <typename Item, typename NameOf>
void SortByName(Item* items, size_t count, NameOf name_of);

// The sort behind SortByName: a quick sort that turns to a heap sort where it has split too
// often, so that a folder of hostile names cannot make it quadratic, and to an insertion
// sort for short runs.
constexpr size_t kShortRun = 16;

template <typename Item, typename NameOf>
bool NameBefore(const Item& a, const Item& b, NameOf& name_of) {
  return CompareNames(name_of(a), name_of(b)) < 0;
}

template <typename Item>
void SwapItems(Item& a, Item& b) {
  Item held = a;
  a = b;
  b = held;
}

template <typename Item, typename NameOf>
void SiftDownByName(Item* items, size_t root, size_t count, NameOf& name_of) {
  Item moving = items[root];
  for (;;) {
    size_t child = 2 * root + 1;
    if (child >= count) break;
    if (child + 1 < count && NameBefore(items[child], items[child + 1], name_of)) ++child;
    if (!NameBefore(moving, items[child], name_of)) break;
    items[root] = items[child];
    root = child;
  }
  items[root] = moving;
}

template <typename Item, typename NameOf>
void HeapSortByName(Item* items, size_t count, NameOf& name_of) {
  for (size_t root = count / 2; root-- > 0;) SiftDownByName(items, root, count, name_of);
  for (size_t end = count; end-- > 1;) {
    SwapItems(items[0], items[end]);
    SiftDownByName(items, 0, end, name_of);
  }
}

template <typename Item, typename NameOf>
void InsertionSortByName(Item* items, size_t count, NameOf& name_of) {
  for (size_t next = 1; next < count; ++next) {
    Item moving = items[next];
    size_t at = next;
    for (; at > 0 && NameBefore(moving, items[at - 1], name_of); --at) items[at] = items[at - 1];
    items[at] = moving;
  }
}

// Splits items (at least 3) around the middle of the first, middle and last names; returns
// the size of the first part, from 1 to count - 1. Nothing in it comes after anything in the
// second part.
template <typename Item, typename NameOf>
size_t PartitionByName(Item* items, size_t count, NameOf& name_of) {
  size_t middle = (count - 1) / 2, last = count - 1;
  if (NameBefore(items[middle], items[0], name_of)) SwapItems(items[middle], items[0]);
  if (NameBefore(items[last], items[middle], name_of)) {
    SwapItems(items[last], items[middle]);
    if (NameBefore(items[middle], items[0], name_of)) SwapItems(items[middle], items[0]);
  }
  Item pivot = items[middle];
  size_t low = 0, high = last;
  for (;;) {
    while (NameBefore(items[low], pivot, name_of)) ++low;
    while (NameBefore(pivot, items[high], name_of)) --high;
    if (low >= high) return high + 1;
    SwapItems(items[low++], items[high--]);
  }
}

template <typename Item, typename NameOf>
void IntroSortByName(Item* items, size_t count, unsigned splits_left, NameOf& name_of) {
  while (count > kShortRun) {
    if (splits_left-- == 0) return HeapSortByName(items, count, name_of);
    size_t first = PartitionByName(items, count, name_of);
    // The smaller part by recursion, the larger in this loop: the stack stays O(log n).
    if (first < count - first) {
      IntroSortByName(items, first, splits_left, name_of);
      items += first;
      count -= first;
    } else {
      IntroSortByName(items + first, count - first, splits_left, name_of);
      count = first;
    }
  }
  InsertionSortByName(items, count, name_of);
}

template <typename Item, typename NameOf>
void SortByName(Item* items, size_t count, NameOf name_of) {
  unsigned splits = 0;  // twice the depth of a perfect split
  for (size_t rest = count; rest > 1; rest /= 2) splits += 2;
  IntroSortByName(items, count, splits, name_of);
}

}  // namespace sys
