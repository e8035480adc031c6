// The console texts are kept in UTF-8 and reach the console in the build's set.
#include <gtest/gtest.h>

#include <string>

#include "run/console.h"
#include "text/charset.h"

namespace {

std::string Written;
void Collect(Text text) {
  Written.append(text.data, text.size);
}

std::string Transcode(const char* utf8, const Charset& charset) {
  Written.clear();
  TranscodeConsoleText(utf8, charset, Collect);
  return Written;
}

TEST(ConsoleText, ReachesTheConsoleInItsCodePage) {
  EXPECT_EQ(Transcode("[\u00dcberschrift] Vollst\u00e4ndiger f\u00fcr", kCodePage850),
            "[\x9A"
            "berschrift] Vollst\x84ndiger f\x81r");
  EXPECT_EQ(Transcode("\u00b7", kCodePage850), "\xFA");
  EXPECT_EQ(Transcode("plain", kCodePage850), "plain");
  EXPECT_EQ(Transcode("\u00dcber \u00b7", kUtf8), "\u00dcber \u00b7");
}

}  // namespace
