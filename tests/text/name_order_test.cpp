// The order of a folder's entries on Linux: natural name order over UTF-8 names.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sys/posix/records/order_entries.h"
#include "text/name_order.h"

namespace {

Text T(const std::string& name) {
  return Text{name.data(), name.size()};
}
int Compare(const std::string& a, const std::string& b) {
  return CompareNames(T(a), T(b));
}
bool Before(const std::string& a, const std::string& b) {
  return Compare(a, b) < 0;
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
      {"Track 19", "Track 100"},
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
      // A letter with a mark as its plain letter, without regard to case; with the same
      // keys the bytes decide, so the marked letter follows the plain one.
      {"Die Ärzte", "Die Toten Hosen"},
      {"Édith Piaf", "Zaz"},
      {"Apfel", "apfel"},
      {"apfel", "Äpfel"},
      {"Äpfel", "äpfel"},
      {"äpfel", "Apfelbaum"},
      {"Äpfel", "Birne"},
      {"Äb", "Ac"},
      {"Ärger", "ärger"},
      {"Öl", "öl"},
      {"Ölfarbe", "Ozean"},
      {"Über", "über"},
      {"üben", "Übung"},
      {"Über", "zu"},
      {"Ärger", "Öl"},
      {"Öl", "Übung"},
      {"Ca", "Çà et là"},
      {"Ca et la", "Çà et là"},
      {"Çà et là", "Ca va"},
      {"Nancy", "Ñandú"},
      {"Nandu", "Ñandú"},
      {"Ñandú", "Nanz"},
      {"Dvorak", "Dvořák"},
      {"Dvořák", "Dvorakova"},
      {"Škoda", "Tatra"},
      {"İstanbul", "Izmir"},
      {"À", "b"},  // U+00C0, the first of the marked letters ...
      {"ÿ", "z"},  // ... U+00FF, the last of the Latin-1 Supplement ...
      {"Ÿ", "z"},
      {"y", "ž"},  // ... and U+017E, the last of Latin Extended-A
      // ß and the capital ẞ as "ss", then by their bytes.
      {"ä", "ß"},
      {"Ä", "ẞ"},
      {"Strar", "Straße"},
      {"Strasse", "Straße"},
      {"Straße", "Strassen"},
      {"Straße", "Strast"},
      {"Straße", "Strasze"},
      {"STRASSE", "STRAẞE"},
      {"STRAẞE", "Straße"},
      {"Straße", "straße"},
      {"Straße", "STRAẞEN"},
      {"STRAẞE", "STRAST"},
      {"ß", "ss0"},
      {"ss", "ß0"},
      // A mark that follows its letter adds no key: the decomposed name stands beside the
      // composed one, and the bytes order the two.
      {"apfel", "a\u0308pfel"},
      {"a\u0308pfel", "Äpfel"},
      {"a\u0308pfel", "apfelbaum"},
      {"A\u0300b", "Ab0"},
      {"\u0308", "a"},  // a mark alone: no key at all, as the empty name
      {"", "\u0308"},
      {"a\u036fb.txt", "ac.txt"},  // U+036F, the last of the marks ...
      {"az", "a\u0370"},           // ... and U+0370 after it, which is none
      // A letter without a decomposition as a German reader files it: Æ as "ae", Œ as
      // "oe", Þ as "th", Ø as "o", Ł as "l", Đ and Ð as "d", ı as "i", either case.
      {"ad", "Æ"},
      {"Æ", "af"},
      {"aero", "Ærø"},
      {"Ærø", "aerob"},
      {"ad", "æ"},
      {"æ", "af"},
      {"Odd", "Œuvre"},
      {"Œuvre", "Of"},
      {"œ", "of"},
      {"Tg", "Þór"},
      {"Þór", "Ti"},
      {"þ", "ti"},
      {"Opa", "Øre"},
      {"Øre", "Oslo"},
      {"ø", "p"},
      {"Lod", "Łódź"},
      {"Łódź", "Lyon"},
      {"Łódź", "Zürich"},
      {"ł", "m"},
      {"Dj", "Đorđe"},
      {"Đorđe", "Dp"},
      {"Dd", "Ðe"},
      {"Ðe", "Df"},
      {"ð", "e"},
      {"Ik", "ılık"},
      {"ılık", "Isparta"},
      // Other non-ASCII characters and invalid UTF-8 by their bytes, after the letters.
      {"z", "ſ"},  // U+017F, the last in the table, and without a letter beneath
      {"z", "ƀ"},  // U+0180, just after it
      {"z", "×"},
      {"z", "÷"},
      {"z", "¿"},
      {"z", "ŋ"},
      {"日本", "本"},  // byte by byte, not a character as one key
      {"é", "\xC3"},
      {"ä", "\xC3"},
      {"Ä", "é"},
      {"\xC3x", "\xC3y"},
      {"\xC3\xC3\xA4", "\xC3z"},  // a lead byte without its second byte, then ä
      {"äa", "ä\xA4"},            // a second byte without its lead
      {"\xC4\x80", "\xC4"},       // Ā, and its lead byte alone
      {"b", "\xC1\x81"},          // "A" spelt too long is no letter
      {"ss", "\xE1\xBA"},
      {"ss", "\xE1\xBA\x9F"},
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
  const char* same_keys[] = {"Apfel",  "APFEL",   "apfel",   "Äpfel",      "äPFEL",  "ÄPFEL",
                             "Åpfel",  "Āpfel",   "Straße",  "STRAẞE",     "straße", "STRAßE",
                             "Straẞe", "Strasse", "STRASSE", "a\u0308pfel"};
  for (const char* a : same_keys) {
    for (const char* b : same_keys) {
      if (std::string(a) != b) EXPECT_NE(Compare(a, b), 0) << a << " | " << b;
    }
  }
}

// Pieces that make names meet each other at the places where the rule has its cases; the
// last seven, and the random bytes among them, are not valid UTF-8.
const char* const kPieces[] = {
    "a",    "A",        "b",        "s",    "S",        "ss",   "z",       "Z",        "0",  "00",
    "1",    "01",       "9",        "10",   " ",        ".",    "-",       "_",        "~",  "\x7F",
    "~1",   "s1",       "\x01",     "ä",    "Ä",        "ö",    "Ö",       "ü",        "Ü",  "ß",
    "ẞ",    "ß0",       "é",        "É",    "e",        "E",    "è",       "ñ",        "Ç",  "Ā",
    "Ÿ",    "ÿ",        "y",        "ſ",    "ı",        "Ø",    "a\u0308", "\xCC\x88", "sß", "ẞs",
    "\xC3", "\xC3\x30", "\xC3\xC3", "\xE1", "\xE1\xBA", "\x9F", "\xFF",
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

Text NameAt(const std::string* name) {
  return T(*name);
}
std::vector<std::string> Sorted(const std::vector<std::string>& names) {
  std::vector<const std::string*> order;
  for (const std::string& name : names) order.push_back(&name);
  sys::SortByName(order.data(), order.size(), NameAt);
  std::vector<std::string> sorted;
  for (const std::string* name : order) sorted.push_back(*name);
  return sorted;
}

// Sorted, every earlier name must come before every later one: with a relation that is not
// antisymmetric or not transitive on these names no sequence passes this check.
TEST(CompareNames, IsATotalOrderOnRandomNames) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    std::mt19937 random(seed);
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) names.push_back(RandomName(random));
    std::vector<std::string> sorted = Sorted(names);
    for (size_t i = 0; i < sorted.size(); ++i) {
      for (size_t j = i; j < sorted.size(); ++j) {
        const std::string &a = sorted[i], &b = sorted[j];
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
      "01 Intro.mp3",
      "2 Lieder",
      "10 Lieder",
      "Album 000000",
      "album 3",
      "Album 000003",
      "Apfel",
      "Äpfel",
      "Birne",
      "cover.jpg",
      "Cover2.jpg",
      "Cover10.jpg",
      "\xC3\xA9t\xC3\xA9",
      "Öl",
      "Ørsted",
      "Straße",
      "Strassen",
      "Track 2.mp3",
      "Track 10.mp3",
      "Über uns",
      "zebra",
      "\xE6\x97\xA5\xE6\x9C\xAC",
  };
  std::vector<std::string> shuffled = expected;
  std::mt19937 random(13);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  EXPECT_EQ(Sorted(shuffled), expected);
}

struct Item {
  const char* name;
  size_t size;
  int id;
};
Text NameOfItem(const Item& item) {
  return Text{item.name, item.size};
}
std::string Name(const Item& item) {
  return std::string(item.name, item.size);
}

enum class Shape { kRandom, kInOrder, kReversed, kAllSame };

std::vector<std::string> NamesOfShape(Shape shape, size_t count, std::mt19937& random) {
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    bool repeat = i % 5 == 4 || (shape == Shape::kAllSame && i > 0);
    names.push_back(repeat ? names[random() % i] : RandomName(random));
  }
  if (shape == Shape::kInOrder || shape == Shape::kReversed) {
    std::sort(names.begin(), names.end(), Before);
  }
  if (shape == Shape::kReversed) std::reverse(names.begin(), names.end());
  return names;
}

// Items are moved whole, and every count and shape ends in the one order the comparison
// allows.
TEST(SortByName, AgreesWithAReferenceSort) {
  std::mt19937 random(29);
  for (Shape shape : {Shape::kRandom, Shape::kInOrder, Shape::kReversed, Shape::kAllSame}) {
    for (size_t count : {0, 1, 2, 3, 4, 5, 16, 17, 18, 100, 1000}) {
      std::vector<std::string> names = NamesOfShape(shape, count, random);
      std::vector<Item> items;
      for (size_t i = 0; i < count; ++i) {
        items.push_back({names[i].data(), names[i].size(), int(i)});
      }
      std::vector<std::string> expected = names;
      std::sort(expected.begin(), expected.end(), Before);
      sys::SortByName(items.data(), items.size(), NameOfItem);
      std::vector<std::string> sorted;
      for (const Item& item : items) {
        ASSERT_EQ(Name(item), names[item.id]);
        sorted.push_back(Name(item));
      }
      EXPECT_EQ(sorted, expected) << "count " << count << ", shape " << int(shape);
    }
  }
}

}  // namespace
