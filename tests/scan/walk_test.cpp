// The walk over a scripted system: the order of entries and progress marks, the entries
// "." and "..", paths that do not fit, and listings and files that fail or change under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
  scripted::Closed.clear();
  scripted::ProbeCalls.clear();
  Run.IndexFile.link_base = sys::LinkBase{Text{"", 0}, 3};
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

TEST(Walk, ListingThatFailsMidwayKeepsWhatItDeliveredAndTheWalkGoesOn) {
  scripted::Listings = {
      {"C:", {{"a", kFile}, {"S", kDir}, {"b", kFile}, {"c", kFile}}},
      {"C:\\S", {{"s1", kFile}, {"T", kDir}, {"s2", kFile}, {"s3", kFile}, {"U", kDir}}},
      {"C:\\S\\T", {{"t1", kFile}}},
      {"C:\\S\\U", {{"u1", kFile}}},
  };
  struct Case {
    std::map<std::string, sys::ListingFault> faults;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      // S fails after its subfolder T: T is whole, S's later entries are gone, C: goes on.
      {{{"C:\\S", {3, 5}}}, {"a", "S\\s1", "S\\T\\t1", kMark, "S\\s2", kMark, "b", "c"}},
      // The source fails: what it delivered stays, with the whole subtree of S.
      {{{"C:", {3, 5}}},
       {"a", "S\\s1", "S\\T\\t1", kMark, "S\\s2", "S\\s3", "S\\U\\u1", kMark, kMark, "b"}},
      // A fault right at the start of the listing: the folder gives its mark only.
      {{{"C:\\S\\T", {0, 21}}},
       {"a", "S\\s1", kMark, "S\\s2", "S\\s3", "S\\U\\u1", kMark, kMark, "b", "c"}},
      // Faults at several levels at once.
      {{{"C:", {2, 5}}, {"C:\\S", {1, 5}}}, {"a", "S\\s1", kMark}},
      {{{"C:", {2, 5}}, {"C:\\S", {2, 5}}, {"C:\\S\\T", {0, 5}}}, {"a", "S\\s1", kMark, kMark}},
  };
  for (const Case& c : cases) {
    scripted::ListingFaults = c.faults;
    Walk("C:");
    EXPECT_EQ(Events(), c.events) << c.faults.begin()->first;
    // Every listing started is closed once, the failed ones too, and the source last.
    std::vector<std::string> closed = scripted::Closed;
    std::sort(closed.begin(), closed.end());
    std::vector<std::string> opened = scripted::Opened;
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(closed, opened);
    EXPECT_EQ(scripted::Closed.back(), "C:");
  }
  scripted::ListingFaults.clear();
}

TEST(Walk, LeavesOutWhatItsPathsCannotHoldInsteadOfCuttingIt) {
  std::string long_name(56, 'n');  // with "C:\\ROOT\\" and the NUL: 65 bytes
  scripted::Listings = {
      {"C:\\ROOT", {{long_name, kFile}, {"short", kFile}, {long_name + "D", kDir}}},
  };
  scripted::LeftOut.clear();
  Walk("C:\\ROOT");
  EXPECT_EQ(Events(), std::vector<std::string>{"ROOT\\short"});
  EXPECT_EQ(scripted::Opened, std::vector<std::string>{"C:\\ROOT"});
  // Each named to the system, which says whether a page without them is whole, as the
  // file or the folder it is.
  EXPECT_EQ(scripted::LeftOut,
            (std::vector<std::string>{"C:\\ROOT\\" + long_name, "C:\\ROOT\\" + long_name + "D\\"}));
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

// What the probe reads of a file: its last 128 bytes, of which the test gives the start.
std::string Trailer(const std::string& start) {
  return start + std::string(128 - start.size(), '\0');
}

// One entry of a file in folder M, as the document holds it.
std::string EntryOf(const std::string& name, const std::string& kilobytes,
                    const std::string& tag_lines = "") {
  return "<LI><A HREF=\"M\\" + name + "\"><FONT SIZE=\"2\">" + name + "</FONT></A>\r\n" +
         "<FONT SIZE=\"1\">(" + kilobytes + " kB)\r\n" + tag_lines + "</FONT>\r\n</LI>\r\n";
}

std::string TagLines(const std::string& title, const std::string& artist,
                     const std::string& album) {
  auto field = [](const std::string& text) { return text + std::string(30 - text.size(), '\0'); };
  return "<BR>\r\n" + field(artist) + " - " + field(title) + "<BR>\r\n" + field(album) + "\r\n";
}

// Files that vanish or change between the listing and the probe: each entry keeps its link
// and its annotation with what the probe did get, and the next file is probed as usual.
TEST(Probe, FileThatVanishesOrChangesKeepsItsEntry) {
  const std::string tagged = Trailer("TAGNeu" + std::string(27, 0) + "Wer");
  struct Case {
    const char* what;
    std::string name;
    sys::ScriptedFile file;
    std::string entry;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"gone: nothing read, size 0 whatever it was",
       "gone.mp3",
       {false, 4096, tagged},
       EntryOf("gone.mp3", "0"),
       {"open C:\\M\\gone.mp3"}},
      {"gone, not an MP3 file",
       "gone.txt",
       {false, 4096, ""},
       EntryOf("gone.txt", "0"),
       {"open C:\\M\\gone.txt"}},
      {"shrunk below a trailer",
       "small.mp3",
       {true, 127, tagged},
       EntryOf("small.mp3", "0"),
       {"open C:\\M\\small.mp3", "close"}},
      {"shrunk after its size was taken: the read gets nothing",
       "cut.mp3",
       {true, 5000, ""},
       EntryOf("cut.mp3", "4"),
       {"open C:\\M\\cut.mp3", "read 4872 128", "close"}},
      {"a short read that holds the marker: the rest stays zero",
       "part.mp3",
       {true, 5000, "TAGAbc"},
       EntryOf("part.mp3", "4", TagLines("Abc", "", "")),
       {"open C:\\M\\part.mp3", "read 4872 128", "close"}},
      {"a short read of part of the marker",
       "ta.mp3",
       {true, 5000, "TA"},
       EntryOf("ta.mp3", "4"),
       {"open C:\\M\\ta.mp3", "read 4872 128", "close"}},
      {"a trailer rewritten: the marker gone",
       "lower.mp3",
       {true, 5000, Trailer("tagNeu")},
       EntryOf("lower.mp3", "4"),
       {"open C:\\M\\lower.mp3", "read 4872 128", "close"}},
      {"grown, with a new trailer: what the probe reads",
       "grown.mp3",
       {true, 2100000, tagged},
       EntryOf("grown.mp3", "2.050", TagLines("Neu", "Wer", "")),
       {"open C:\\M\\grown.mp3", "read 2099872 128", "close"}},
  };
  const std::string next_trailer = Trailer("TAGNext");
  for (const Case& c : cases) {
    scripted::Listings = {
        {"C:\\M", {{c.name, kFile, c.file}, {"next.mp3", kFile, {true, 4096, next_trailer}}}}};
    Walk("C:\\M");
    std::vector<std::string> calls = c.calls;
    calls.insert(calls.end(), {"open C:\\M\\next.mp3", "read 3968 128", "close"});
    EXPECT_EQ(scripted::Output, c.entry + EntryOf("next.mp3", "4", TagLines("Next", "", "")))
        << c.what;
    EXPECT_EQ(scripted::ProbeCalls, calls) << c.what;
  }
}

}  // namespace
