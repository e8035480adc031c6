// Outside text on its way into the document: it shows as itself, never as markup, and a
// link leads to its file.
#include <gtest/gtest.h>

#include <string>

#include "index/markup.h"
#include "run/globals.h"

namespace {

// What the writer put into the document's buffer.
template <typename Put>
std::string Written(Put put) {
  Run.IndexFile.buffered = 0;
  put();
  return std::string(Run.IndexFile.buffer, Run.IndexFile.buffered);
}

struct Case {
  const Charset* charset;
  std::string input;
  std::string expected;
};

Text T(const std::string& s) {
  return Text{s.data(), s.size()};
}

TEST(PutText, EscapesMarkupAndSpellsOutTheLetters) {
  const Case cases[] = {
      {&kCodePage850, "\"><script>x&y", "&quot;&gt;&lt;script&gt;x&amp;y"},
      {&kCodePage850,
       "Sch\x94ne \x9A"
       "ber",
       "Sch&ouml;ne &Uuml;ber"},
      {&kCodePage850, "\x82\t\xFA", "\x82\t\xFA"},  // other bytes stand for themselves
      {&kAnsi1252, "\xE1\xFC", "\xE1&uuml;"},
      {&kUtf8, "Sch\u00f6ne & \u00e9\u65e5", "Sch&ouml;ne &amp; &#233;&#26085;"},
      {&kUtf8, "\U0001F3B5", "&#127925;"},
      {&kUtf8, "a\tb\nc\x7f", "a&#9;b&#10;c&#127;"},
      // Not UTF-8: each byte as Latin-1; an overlong form and a surrogate are not UTF-8.
      {&kUtf8, "\xff\xc3", "&#255;&#195;"},
      {&kUtf8, "\xc0\xaf", "&#192;&#175;"},
      {&kUtf8, "\xed\xa0\x80", "&#237;&#160;&#128;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written([&] { PutText(T(c.input), *c.charset); }), c.expected) << c.input;
  }
}

TEST(PutLink, PercentEncodesWhatWouldMislead) {
  const Case cases[] = {
      {&kCodePage850, "MP3\\Alte Lieder.mp3", "MP3\\Alte%20Lieder.mp3"},
      {&kCodePage850, "a%b#c?d\x01", "a%25b%23c%3Fd%01"},
      {&kCodePage850, "&\"<>", "&amp;&quot;&lt;&gt;"},
      {&kCodePage850, "Sch\x94n", "Sch&ouml;n"},
      {&kUtf8, "dir/Sch\u00f6n \\x", "dir/Sch%C3%B6n%20%5Cx"},
      {&kUtf8, "\xff&", "%FF&amp;"},
      {&kUtf8, "javascript:x/a:b", "javascript%3Ax/a%3Ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written([&] { PutLink(T(c.input), *c.charset); }), c.expected) << c.input;
  }
}

TEST(PutTagField, KeepsTheBytesButNotTheMarkup) {
  std::string field("<img onerror=x>\x94&\0\0", 19);
  EXPECT_EQ(Written([&] { PutTagField(T(field)); }),
            std::string("&lt;img onerror=x&gt;\x94&amp;\0\0", 29));
}

}  // namespace
