// The string helpers, on the bytes of code page 850 (the program's own tables) and of
// UTF-8 (the native build's names).
#include <gtest/gtest.h>

#include <string>

#include "text/str255.h"

namespace {

Str255 S(const std::string& text) {
  return MakeStr255(Text{text.data(), text.size()});
}
std::string Of(const Str255& text) {
  return std::string(text.chars, text.length);
}

TEST(Str255, KeepsTheFirst255Bytes) {
  EXPECT_EQ(Of(S(std::string(300, 'x'))), std::string(255, 'x'));
  Str255 text = S(std::string(250, 'a'));
  InsertAt(text, 1, TextOf("0123456789"));
  EXPECT_EQ(Of(text), "a0123456789" + std::string(244, 'a'));
}

TEST(RightPart, GivesTheLastCharacters) {
  struct Case {
    std::string text;
    uint8_t count;
    std::string expected;
  } cases[] = {
      {"C:\\MP3\\Song.mp3", 3, "mp3"},
      {"C:\\MP3\\Song.mp3", 0, ""},
      {"ab", 255, "ab"},
      {"", 3, ""},
      {"abc", 3, "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(Of(RightPart(S(c.text), c.count)), c.expected) << c.text;
}

TEST(GroupThousands, PutsPointsBetweenGroupsOfThree) {
  struct Case {
    int32_t value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1.000"},
      {12345, "12.345"},
      {123456, "123.456"},
      {1234567, "1.234.567"},
      {4194303, "4.194.303"},
      {2147483647, "2.147.483.647"},
      {-1000, "-1.000"},
      {-2147483647 - 1, "-2.147.483.648"},
  };
  for (const Case& c : cases) EXPECT_EQ(Of(GroupThousands(c.value)), c.expected) << c.value;
}

TEST(DigitTextOf, GroupsSizesBeyond32Bits) {
  DigitText grouped = DigitTextOf(uint64_t{5} << 40, true);
  EXPECT_EQ(Of(MakeStr255(TextOf(grouped))), "5.497.558.138.880");
  DigitText largest = DigitTextOf(~uint64_t{0}, true);
  EXPECT_EQ(Of(MakeStr255(TextOf(largest))), "18.446.744.073.709.551.615");
}

struct CharsetCase {
  const Charset* charset;
  std::string input;
  std::string expected;
};

TEST(UpperCaseText, UpperCasesAsciiAndTheThreeUmlauts) {
  CharsetCase cases[] = {
      {&kCodePage850,
       "stra\xE1"
       "e \x84\x94\x81",
       "STRA\xE1"
       "E \x8E\x99\x9A"},
      {&kCodePage850, "ALREADY UP", "ALREADY UP"},
      {&kCodePage850, "\x82t\xE9", "\x82T\xE9"},  // é of either set stays
      {&kUtf8, "stra\u00dfe \u00e4\u00f6\u00fc \u00e9", "STRA\u00dfE \u00c4\u00d6\u00dc \u00e9"},
      {&kAnsi1252, "\xE4\xF6\xFC", "\xC4\xD6\xDC"},
  };
  for (const CharsetCase& c : cases) {
    EXPECT_EQ(Of(UpperCaseText(S(c.input), *c.charset)), c.expected) << c.input;
  }
}

TEST(ReplaceFirst, ReplacesTheFirstMatchIgnoringCase) {
  struct Case {
    std::string text, pattern, replacement;
    bool replaced;
    std::string expected;
  } cases[] = {
      {"a b c", " ", "%20", true, "a%20b c"},
      {"\x9A"
       "bung",
       "\x81", "x", true, "xbung"},  // Ü matches ü
      {"Hello World", "WORLD", "you", true, "Hello you"},
      {"abc", "x", "y", false, "abc"},
      {"abc", "", "y", false, "abc"},
      {"ab", "abc", "y", false, "ab"},
      {"a-b", "-", "", true, "ab"},
  };
  for (const Case& c : cases) {
    Str255 text = S(c.text);
    EXPECT_EQ(ReplaceFirst(text, S(c.pattern), S(c.replacement), kCodePage850), c.replaced);
    EXPECT_EQ(Of(text), c.expected) << c.text;
  }
  Str255 full = S(std::string(254, 'a') + " ");
  EXPECT_TRUE(ReplaceFirst(full, S(" "), S("%20"), kCodePage850));
  EXPECT_EQ(Of(full), std::string(254, 'a') + "%");
}

TEST(EscapeSpaces, EscapesEveryBlankAndNothingElse) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"NoBlanks\\%\t", "NoBlanks\\%\t"},
      {"My Song.mp3", "My%20Song.mp3"},
      {"  ", "%20%20"},
      {std::string(100, ' '),
       [] {
         std::string s;
         for (int i = 0; i < 85; ++i) s += "%20";
         return s;
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(Of(EscapeSpaces(S(c.input), kCodePage850)), c.expected);
}

TEST(EncodeUmlauts, TurnsTheSevenLettersIntoEntities) {
  CharsetCase cases[] = {
      {&kCodePage850,
       "\x9A"
       "bergr\x94\xE1"
       "e",
       "&Uuml;bergr&ouml;&szlig;e"},
      {&kCodePage850, "\x8E\x99\x9A \x84\x94\x81 \xE1",
       "&Auml;&Ouml;&Uuml; &auml;&ouml;&uuml; &szlig;"},
      {&kCodePage850, "<a&b\">", "<a&b\">"},   // markup is the document's concern
      {&kAnsi1252, "\xE1\xE4", "\xE1&auml;"},  // á is no letter of the ANSI set
      {&kUtf8, "Sch\u00f6ne Stra\u00dfe", "Sch&ouml;ne Stra&szlig;e"},
  };
  for (const CharsetCase& c : cases) {
    EXPECT_EQ(Of(EncodeUmlauts(S(c.input), *c.charset)), c.expected) << c.input;
  }
}

TEST(EncodeUmlauts, CutsAt255EvenInsideAnEntity) {
  std::string input = std::string(250, 'a') + "\x81";
  EXPECT_EQ(Of(EncodeUmlauts(S(input), kCodePage850)), std::string(250, 'a') + "&uuml");
}

}  // namespace
