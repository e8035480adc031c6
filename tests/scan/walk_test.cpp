// The walk over a scripted system: the order of entries and progress marks, the entries
// "." and "..", and paths that do not fit.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "index/document.h"
#include "index/index_file.h"
#include "run/globals.h"
#include "scan/walk.h"
#include "scripted_system.h"

namespace {

using sys::ScriptedEntry;
namespace scripted = sys::scripted;

constexpr uint8_t kDir = 0x10;
constexpr uint8_t kFile = 0x20;
const char kMark[] = "\xFA";

// The links and the marks, in the order they reached console and document.
std::vector<std::string> Events() {
  std::vector<std::string> events;
  std::regex event("HREF=\"([^\"]*)\"|\xFA");
  const std::string& out = scripted::Output;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), event); it != std::sregex_iterator();
       ++it) {
    events.push_back((*it)[1].matched ? (*it)[1].str() : kMark);
  }
  return events;
}

void Walk(const std::string& source) {
  scripted::Output.clear();
  scripted::Opened.clear();
  TT.ShowFileInfo = true;
  TT.IndexFile.link_base = sys::LinkBase{Text{"", 0}, 3};
  ScanDirectory(Text{source.data(), source.size()});
  FlushIndex();
}

TEST(Walk, GoesDepthFirstAndMarksEachFolderWhenItIsDone) {
  scripted::Listings = {
      {"C:", {{"a.txt", kFile}, {"S", kDir}, {"b.txt", 0}}},
      {"C:\\S", {{".", kDir}, {"..", kDir}, {"T", kDir}, {"c.txt", kFile}}},
      {"C:\\S\\T", {{".", kDir}, {"..", kDir}, {"d.txt", 0x07}}},
  };
  Walk("C:");
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"a.txt", "S\\T\\d.txt", kMark, "S\\c.txt", kMark, "b.txt"}));
}

TEST(Walk, PassesOverOnlyTheTwoDotEntries) {
  scripted::Listings = {
      {"D:\\M", {{"..", 0}, {".", 0}, {"...", kFile}, {".hidden", kDir}, {".x", kFile}}},
      {"D:\\M\\.hidden", {}},
  };
  Walk("D:\\M");
  EXPECT_EQ(Events(), (std::vector<std::string>{"M\\...", kMark, "M\\.x"}));
}

TEST(Walk, FolderThatCannotBeListedGivesNothingButItsMark) {
  scripted::Listings = {{"C:", {{"GONE", kDir}, {"E", kDir}, {"z", kFile}}}, {"C:\\E", {}}};
  Walk("C:");
  EXPECT_EQ(Events(), (std::vector<std::string>{kMark, kMark, "z"}));
  Walk("C:\\MISSING");
  EXPECT_EQ(Events(), std::vector<std::string>{});
}

TEST(Walk, LeavesOutWhatItsPathsCannotHoldInsteadOfCuttingIt) {
  std::string long_name(56, 'n');  // with "C:\\ROOT\\" and the NUL: 65 bytes
  scripted::Listings = {
      {"C:\\ROOT", {{long_name, kFile}, {"short", kFile}, {long_name + "D", kDir}}},
  };
  Walk("C:\\ROOT");
  EXPECT_EQ(Events(), std::vector<std::string>{"ROOT\\short"});
  EXPECT_EQ(scripted::Opened, std::vector<std::string>{"C:\\ROOT"});
}

TEST(Document, EntryHasItsLinkNameAndAnnotation) {
  scripted::Listings = {{"C:\\MP3", {{"Alte Lieder.txt", kFile}}}};
  Walk("C:\\MP3");
  EXPECT_EQ(scripted::Output,
            "<LI><A HREF=\"MP3\\Alte%20Lieder.txt\"><FONT SIZE=\"2\">Alte Lieder.txt</FONT></A>\r\n"
            "<FONT SIZE=\"1\">(2 kB)\r\n"
            "</FONT>\r\n"
            "</LI>\r\n");
}

}  // namespace
