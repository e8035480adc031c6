// The order of a folder's entries on Linux: natural name order over UTF-8 names.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sys/posix/name_order.h"

namespace {

Text T(const std::string& name) {
  return Text{name.data(), name.size()};
}
int Compare(const std::string& a, const std::string& b) {
  return sys::CompareNames(T(a), T(b));
}

TEST(CompareNames, OrdersPairsAsReadersExpect) {
  struct Case {
    std::string first, second;
  } cases[] = {
      // Case does not matter; names with the same letters go capitals first.
      {"apfel", "Birne"},
      {"Apfel", "apfel"},
      {"APFEL", "Apfel"},
      {"a", "B"},
      {"_", "Z"},  // a letter sorts as its small form, after "_" ...
      {"z", "{"},  // ... and before "{"
      // Digits by their value.
      {"Track 2", "Track 10"},
      {"Track 9", "Track 10"},
      {"Album 000000", "Album 000003"},
      {"Album 000000", "Album 3"},
      {"Album 3", "Album 000003"},
      {"v1.9", "v1.10"},
      {"a2", "a00000000000000000000000000000000000000003"},
      {"x 18446744073709551615", "x 18446744073709551616"},
      {std::string(200, '9'), "1" + std::string(200, '0')},
      // Equal values: the shorter run first, before what follows it counts.
      {"a1", "a01"},
      {"a01", "a001"},
      {"a0", "a00"},
      {"a1z", "a01b"},
      {"a001", "a2"},
      // A number stands where its first digit would among other bytes.
      {"a", "a0"},
      {"a-1", "a1"},
      {"a.txt", "a1.txt"},
      {"a1", "a:"},
      {"9", "A"},
      {"Track 10", "Track A"},
      {"a1b", "a1B0"},
      // Umlauts as their base letter, the umlaut after it when all else is equal.
      {"Apfel", "Äpfel"},
      {"apfel", "Äpfel"},
      {"Äpfel", "äpfel"},
      {"Äpfel", "Birne"},
      {"Äb", "Ac"},
      {"Ol", "Öl"},
      {"Öl", "öl"},
      {"üben", "Übung"},
      {"Über", "zu"},
      // ß and ẞ as "ss".
      {"Strasse", "Straße"},
      {"Straße", "Strassen"},
      {"STRAẞE", "Straße"},
      {"Straße", "Strast"},
      {"Strar", "Straße"},
      // Other non-ASCII characters and invalid UTF-8 by their bytes, after the letters.
      {"z", "é"},
      {"\xC3", "é"},
      {"ä", "\xC3"},
      {"\xC3"
       "a",
       "\xC3"
       "b"},
      {"ss", "\xE1\xBA"},
      {"z", "\xFF"},
      {"\xFE", "\xFF"},
      // The empty name first.
      {"", "\x01"},
      {"", "0"},
      {"", " "},
  };
  for (const Case& c : cases) {
    EXPECT_LT(Compare(c.first, c.second), 0) << c.first << " | " << c.second;
    EXPECT_GT(Compare(c.second, c.first), 0) << c.second << " | " << c.first;
  }
}

TEST(CompareNames, IsZeroOnlyForTheSameBytes) {
  for (std::string name : {"", "a", "Track 10", "007", "Straße", "\xC3", "\x80\xFF"}) {
    EXPECT_EQ(Compare(name, name), 0) << name;
  }
  const char* same_keys[] = {"Apfel", "APFEL", "apfel", "Äpfel", "äPFEL", "Strasse", "STRASSE"};
  for (const char* a : same_keys) {
    for (const char* b : same_keys) {
      if (std::string(a) != b) EXPECT_NE(Compare(a, b), 0) << a << " | " << b;
    }
  }
}

// Pieces that make names meet each other at the places where the rule has its cases.
const char* const kPieces[] = {
    "a",
    "A",
    "b",
    "s",
    "S",
    "ss",
    "z",
    "Z",
    "0",
    "00",
    "1",
    "01",
    "9",
    "10",
    " ",
    ".",
    "-",
    "_",
    "~",
    "\x7F",
    "ä",
    "Ä",
    "ö",
    "Ö",
    "ü",
    "Ü",
    "ß",
    "ẞ",
    "é",
    "\xC3",
    "\xE1",
    "\xE1\xBA",
    "\x9F",
    "\xC3\xC3",
    "\xFF",
    "\x01",
    "~1",
    "\xC3"
    "0",
    "s1",
    "ß0",
};

std::string RandomName(std::mt19937& random) {
  std::string name;
  size_t pieces = random() % 7;
  for (size_t i = 0; i < pieces; ++i) {
    if (random() % 8 == 0) {
      name += static_cast<char>(random() % 255 + 1);  // any byte a name may hold
    } else {
      name += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
    }
  }
  return name;
}

struct Entry {
  std::string name;
  int id;
};
Text NameOf(const Entry* entry) {
  return T(entry->name);
}

// Sorted, every earlier name must come before every later one: with a relation that is not
// antisymmetric or not transitive on these names no sequence passes this check.
TEST(CompareNames, IsATotalOrderOnRandomNames) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    std::mt19937 random(seed);
    std::vector<Entry> entries;
    for (int i = 0; i < 400; ++i) entries.push_back({RandomName(random), i});
    std::vector<const Entry*> order;
    for (const Entry& entry : entries) order.push_back(&entry);
    sys::SortByName(order.data(), order.size(), NameOf);
    for (size_t i = 0; i < order.size(); ++i) {
      for (size_t j = i; j < order.size(); ++j) {
        const std::string &a = order[i]->name, &b = order[j]->name;
        int forward = Compare(a, b), backward = Compare(b, a);
        if (a == b) {
          ASSERT_EQ(forward, 0) << "seed " << seed << ": " << a;
          ASSERT_EQ(backward, 0) << "seed " << seed << ": " << a;
        } else {
          ASSERT_LT(forward, 0) << "seed " << seed << ": " << a << " | " << b;
          ASSERT_GT(backward, 0) << "seed " << seed << ": " << a << " | " << b;
        }
      }
    }
  }
}

TEST(SortByName, PutsAFolderInReadingOrder) {
  const std::vector<std::string> expected = {
      "01 Intro.mp3", "2 Lieder",     "10 Lieder", "Album 000000", "album 3",
      "Album 000003", "Apfel",        "Äpfel",     "Birne",        "cover.jpg",
      "Cover2.jpg",   "Cover10.jpg",  "Öl",        "Straße",       "Strassen",
      "Track 2.mp3",  "Track 10.mp3", "Über uns",  "zebra",        "\xC3\xA9t\xC3\xA9",
  };
  std::vector<Entry> entries;
  for (size_t i = 0; i < expected.size(); ++i) entries.push_back({expected[i], int(i)});
  std::mt19937 random(13);
  std::shuffle(entries.begin(), entries.end(), random);
  std::vector<const Entry*> order;
  for (const Entry& entry : entries) order.push_back(&entry);
  sys::SortByName(order.data(), order.size(), NameOf);
  std::vector<std::string> sorted;
  for (const Entry* entry : order) sorted.push_back(entry->name);
  EXPECT_EQ(sorted, expected);
}

// Items are moved whole, and every count ends in the one order the comparison allows.
TEST(SortByName, AgreesWithAReferenceSort) {
  struct Item {
    const char* name;
    size_t size;
    int id;
  };
  auto name_of = [](const Item& item) { return Text{item.name, item.size}; };
  std::mt19937 random(29);
  for (size_t count : {0, 1, 2, 3, 4, 5, 16, 17, 100, 1000}) {
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
      names.push_back(i % 5 == 4 ? names[random() % i] : RandomName(random));  // with repeats
    }
    std::vector<Item> items;
    for (size_t i = 0; i < count; ++i) items.push_back({names[i].data(), names[i].size(), int(i)});
    std::vector<Item> reference = items;
    std::stable_sort(reference.begin(), reference.end(), [&](const Item& a, const Item& b) {
      return sys::CompareNames(name_of(a), name_of(b)) < 0;
    });
    sys::SortByName(items.data(), items.size(), name_of);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(std::string(items[i].name, items[i].size), names[items[i].id]) << count;
      EXPECT_EQ(std::string(items[i].name, items[i].size),
                std::string(reference[i].name, reference[i].size))
          << count << " at " << i;
    }
  }
}

}  // namespace
