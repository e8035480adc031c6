// One splitter, three systems' rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/command_line.h"

namespace {

std::vector<std::string> Split(const std::string& line, const SplitRule& rule) {
  Words words;
  SplitCommandLine(Text{line.data(), line.size()}, rule, words);
  std::vector<std::string> result;
  for (size_t i = 0; i < words.count; ++i)
    result.emplace_back(words.word[i].data, words.word[i].size);
  return result;
}

using List = std::vector<std::string>;

struct Case {
  const SplitRule* rule;
  std::string line;
  List expected;
};

TEST(SplitCommandLine, SplitsByEachSystemsRule) {
  const Case cases[] = {
      // OS/2: the argument string; only the blank separates.
      {&kOs2Split,
       "  C:\\MP3   D:\\I.htm  Meine  Musik  ",
       {"C:\\MP3", "D:\\I.htm", "Meine", "Musik"}},
      {&kOs2Split, "a\tb c", {"a\tb", "c"}},
      {&kOs2Split, "\"a b\" c", {"\"a", "b\"", "c"}},
      {&kOs2Split, "", {}},
      {&kOs2Split, "   ", {}},
      // Windows: the program name runs to the first blank, or to its closing quote.
      {&kWindowsSplit, "TOLVANE.EXE a  b", {"a", "b"}},
      {&kWindowsSplit, "TOLVANE.EXE", {}},
      {&kWindowsSplit, "\"C:\\Program Files\\tolvane.exe\" x\ty \"q r\"", {"x\ty", "\"q", "r\""}},
      {&kWindowsSplit, "\"C:\\open quote", {}},
      // DOS: the tail; the blank, the tab and every other byte below 32 separate.
      {&kDosSplit,
       " a\tb\x01"
       "c\x1F"
       "d \x94",
       {"a", "b", "c", "d", "\x94"}},
      {&kDosSplit, std::string(130, 'x'), {std::string(127, 'x')}},
      {&kDosSplit, std::string(126, ' ') + "ab", {"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.line, *c.rule), c.expected) << c.line;
}

TEST(SplitCommandLine, KeepsLongWordsWhole) {
  EXPECT_EQ(Split(std::string(300, 'w') + " x", kOs2Split), (List{std::string(300, 'w'), "x"}));
}

TEST(SplitCommandLine, CountsAtMost255Words) {
  std::string line;
  for (int i = 0; i < 300; ++i) line += "w" + std::to_string(i) + " ";
  List words = Split(line, kOs2Split);
  ASSERT_EQ(words.size(), 255u);
  EXPECT_EQ(words.back(), "w254");
}

}  // namespace
