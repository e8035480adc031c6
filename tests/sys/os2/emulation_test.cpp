// The emulation answers as OS/2 does: the return codes the OS/2 layer meets, and the
// shape of a listing (no "." and ".." at a drive's root, a handle only for a listing
// that delivered an entry).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "sys/os2/os2_api.h"

namespace {

// Gives each test its own drives C and D in a fresh folder, with D left empty.
class Emulation : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char folder[] = "os2-emulation-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    drives_ = folder;
    // ToHostPath reads the variable anew for each path with a drive, so every test gets its own
    // drives within one process.
    setenv("TOLVANE_OS2_DRIVES", drives_.c_str(), 1);
    // Parents come before children, since mkdir makes one level at a time.
    for (const char* made : {"/C", "/D", "/C/TREE", "/C/TREE/SUB"})
      ASSERT_EQ(mkdir((drives_ + made).c_str(), 0755), 0);
    // The temporary stream closes at the end of this statement, so the three bytes are in the file
    // before a test opens it.
    std::ofstream(drives_ + "/C/TREE/A.TXT") << "abc";
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf " + drives_).c_str()), 0); }

  // The names a whole listing of `pattern` delivers.
  std::set<std::string> List(const char* pattern) {
    // The pattern must match at least one entry: a search that delivers none gives no handle, and
    // the closing checks below would fail.
    std::set<std::string> names;
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 found;
    ULONG count = 1;
    APIRET rc = DosFindFirst(pattern, &handle, 0x37, &found, sizeof found, &count, FIL_STANDARD);
    while (rc == NO_ERROR) {
      EXPECT_EQ(count, 1u);
      names.insert(std::string(found.achName, found.cchName));
      rc = DosFindNext(handle, &found, sizeof found, &count);
    }
    EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    // The second close shows that the first one took the handle out of the table.
    EXPECT_EQ(DosFindClose(handle), ERROR_INVALID_HANDLE);
    return names;
  }

  // Relative to the host's current folder, which therefore must not change during a test.
  std::string drives_;
};

// Resets `handle` first, because DosFindFirst refuses anything but HDIR_CREATE. A search that
// succeeds stays open and is the caller's to close.
APIRET FindFirst(const char* pattern, HDIR& handle) {
  FILEFINDBUF3 found;
  ULONG count = 1;
  handle = HDIR_CREATE;
  return DosFindFirst(pattern, &handle, 0x37, &found, sizeof found, &count, FIL_STANDARD);
}

// Closes what it opened at once, so that its sharing mode does not bind the next open; what
// remains is the return code.
APIRET Open(const char* name, ULONG flags, ULONG mode) {
  HFILE file = 0;
  ULONG action = 0;
  APIRET rc = DosOpen(name, &file, &action, 0, FILE_NORMAL, flags, mode, nullptr);
  if (rc == NO_ERROR) DosClose(file);
  return rc;
}

TEST_F(Emulation, ReturnCodes) {
  // Each mode names a sharing mode: DosOpen refuses one without it before looking for the file,
  // which would hide the code a case expects.
  const ULONG kRead = OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE;
  const ULONG kCreate = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
  const ULONG kWrite = OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE;
  HDIR handle;
  struct Case {
    const char* what;
    std::function<APIRET()> call;
    APIRET expected;
  } cases[] = {
      {"listing an empty root, which has no \".\" or \"..\"",
       [&] { return FindFirst("D:\\*.*", handle); }, ERROR_NO_MORE_FILES},
      {"listing a missing folder", [&] { return FindFirst("C:\\NONE\\*.*", handle); },
       ERROR_PATH_NOT_FOUND},
      {"listing a file as a folder", [&] { return FindFirst("C:\\TREE\\A.TXT\\*.*", handle); },
       ERROR_PATH_NOT_FOUND},
      {"listing a missing drive", [&] { return FindFirst("Q:\\*.*", handle); },
       ERROR_INVALID_DRIVE},
      {"next on no handle",
       [&] {
         // Search handles count up from 2, one for each DosFindFirst that succeeds, and these
         // tests do not get as far as 77.
         ULONG n = 1;
         FILEFINDBUF3 f;
         return DosFindNext(77, &f, sizeof f, &n);
       },
       ERROR_INVALID_HANDLE},
      {"opening a missing file",
       [&] { return Open("C:\\NONE.TXT", OPEN_ACTION_OPEN_IF_EXISTS, kRead); }, ERROR_OPEN_FAILED},
      {"creating in a missing folder", [&] { return Open("C:\\NONE\\X.TXT", kCreate, kWrite); },
       ERROR_PATH_NOT_FOUND},
      {"creating over a folder", [&] { return Open("C:\\TREE", kCreate, kWrite); },
       ERROR_ACCESS_DENIED},
      {"opening an existing file, lower case drive",
       [&] { return Open("c:/TREE/A.TXT", OPEN_ACTION_OPEN_IF_EXISTS, kRead); }, NO_ERROR},
      {"moving before the start",
       [&] {
         // Standard output needs no entry in the handle table. The target is 0 - 1 = -1, refused
         // before any seek, so it does not matter whether the output can seek.
         ULONG at;
         return DosSetFilePtr(1, -1, FILE_BEGIN, &at);
       },
       ERROR_NEGATIVE_SEEK},
      {"closing no file", [&] { return DosClose(77); }, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

// A second DosOpen of a file meets the sharing mode of the handle already open on it, and
// that handle's access meets the second's sharing mode; closing a handle ends its say.
TEST_F(Emulation, SharingModesBindLaterOpens) {
  const ULONG kReadWrite = OPEN_ACCESS_READWRITE, kRead = OPEN_ACCESS_READONLY;
  const ULONG kWrite = OPEN_ACCESS_WRITEONLY;
  struct Case {
    const char* what;
    ULONG held, opened;
    APIRET expected;
  } cases[] = {
      {"the probe beside a writer", kReadWrite | OPEN_SHARE_DENYNONE, kRead | OPEN_SHARE_DENYNONE,
       NO_ERROR},
      {"a probe that denies writers, beside a writer", kReadWrite | OPEN_SHARE_DENYNONE,
       kRead | OPEN_SHARE_DENYWRITE, ERROR_SHARING_VIOLATION},
      {"the probe on the index file being written", kWrite | OPEN_SHARE_DENYWRITE,
       kRead | OPEN_SHARE_DENYNONE, NO_ERROR},
      {"a reader of a file that denies reading and writing", kWrite | OPEN_SHARE_DENYREADWRITE,
       kRead | OPEN_SHARE_DENYNONE, ERROR_SHARING_VIOLATION},
      {"a writer of a file that denies writing", kRead | OPEN_SHARE_DENYWRITE,
       kWrite | OPEN_SHARE_DENYNONE, ERROR_SHARING_VIOLATION},
      {"a reader that denies reading to a reader", kRead | OPEN_SHARE_DENYNONE,
       kRead | OPEN_SHARE_DENYREAD, ERROR_SHARING_VIOLATION},
      {"a reader beside a file that denies reading", kRead | OPEN_SHARE_DENYREAD,
       kRead | OPEN_SHARE_DENYNONE, ERROR_SHARING_VIOLATION},
      {"a writer beside a file that denies only reading", kRead | OPEN_SHARE_DENYREAD,
       kWrite | OPEN_SHARE_DENYNONE, NO_ERROR},
  };
  // Each case opens the file twice, then once more after the first handle is closed.
  for (const Case& c : cases) {
    HFILE held = 0;
    ULONG action = 0;
    // A failed open would leave `held` at 0, and DosClose would then close standard input; hence
    // the test stops here.
    ASSERT_EQ(DosOpen("C:\\TREE\\A.TXT", &held, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                      c.held, nullptr),
              NO_ERROR)
        << c.what;
    // Another spelling of the same file: open handles are compared by device and inode, not by
    // name. In the second case the held handle denies nothing, but the new one denies writers and
    // the held one writes, so it is refused.
    EXPECT_EQ(Open("c:/TREE/A.TXT", OPEN_ACTION_OPEN_IF_EXISTS, c.opened), c.expected) << c.what;
    EXPECT_EQ(DosClose(held), NO_ERROR) << c.what;
    // The same mode now succeeds, which shows that the held handle alone caused a refusal above.
    EXPECT_EQ(Open("C:\\TREE\\A.TXT", OPEN_ACTION_OPEN_IF_EXISTS, c.opened), NO_ERROR) << c.what;
  }
}

// A handle serves only while it is open and only for the access it was opened with; a
// sharing mode must be given; the find buffer must hold the whole entry.
TEST_F(Emulation, HandlesAndBuffers) {
  HFILE file = 0;
  ULONG action = 0, done = 0;
  char byte = 0;
  ASSERT_EQ(DosOpen("C:\\TREE\\A.TXT", &file, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr),
            NO_ERROR);
  EXPECT_EQ(action, FILE_EXISTED);
  EXPECT_EQ(DosWrite(file, "x", 1, &done), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosRead(file, &byte, 1, &done), NO_ERROR);
  // The first byte of "abc": the refused write neither changed the file nor moved the position.
  EXPECT_EQ((byte == 'a' && done == 1), true);
  EXPECT_EQ(DosClose(file), NO_ERROR);
  // `file` keeps its old number after the close; the emulation's table refuses it before the host
  // is asked.
  EXPECT_EQ(DosRead(file, &byte, 1, &done), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosClose(file), ERROR_INVALID_HANDLE);
  ULONG at = 0;
  EXPECT_EQ(DosSetFilePtr(file, 0, FILE_END, &at), ERROR_INVALID_HANDLE);

  ASSERT_EQ(DosOpen("D:\\NEW.TXT", &file, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW,
                    OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE, nullptr),
            NO_ERROR);
  EXPECT_EQ(action, FILE_CREATED);
  EXPECT_EQ(DosRead(file, &byte, 1, &done), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosClose(file), NO_ERROR);
  // The mode has no sharing bits, which is not the same as OPEN_SHARE_DENYNONE.
  EXPECT_EQ(Open("C:\\TREE\\A.TXT", OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY),
            ERROR_INVALID_PARAMETER);

  HDIR handle = HDIR_CREATE;
  ULONG count = 1;
  FILEFINDBUF3 found;
  // The root's one entry is TREE, which takes 4 letters and a NUL: room for 4 characters is one
  // byte short.
  EXPECT_EQ(DosFindFirst("C:\\*.*", &handle, 0x37, &found, offsetof(FILEFINDBUF3, achName) + 4,
                         &count, FIL_STANDARD),
            ERROR_BUFFER_OVERFLOW);
  // The failed call left `handle` and `count` as they were, so both serve again, and the new
  // search starts from the first entry.
  EXPECT_EQ(DosFindFirst("C:\\*.*", &handle, 0x37, &found, offsetof(FILEFINDBUF3, achName) + 5,
                         &count, FIL_STANDARD),
            NO_ERROR);
  // Read up to the NUL, unlike in List, so this also checks that the name is terminated.
  EXPECT_EQ(std::string(found.achName), "TREE");
  // `found` was not initialised here; the zero comes from DosFindFirst, which clears all that
  // precedes the name.
  EXPECT_EQ(found.oNextEntryOffset, 0u);
  EXPECT_EQ(DosFindClose(handle), NO_ERROR);
}

// OS/2 fails no write for a full disk: it writes what fits and says how much in the count.
TEST_F(Emulation, AWriteToAFullDiskSucceedsWithAShorterCount) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this machine has no full device";
  // DosOpen follows the link, and it refuses directories but not devices, so the device opens like
  // an existing file on D.
  ASSERT_EQ(symlink("/dev/full", (drives_ + "/D/FULL.TXT").c_str()), 0);
  HFILE file = 0;
  // `done` starts at 1, so that the 0 expected below must have been stored by DosWrite.
  ULONG action = 0, done = 1;
  ASSERT_EQ(DosOpen("D:\\FULL.TXT", &file, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE, nullptr),
            NO_ERROR);
  // The host's first write fails with ENOSPC, which ends the loop with nothing written and
  // NO_ERROR.
  EXPECT_EQ(DosWrite(file, "abc", 3, &done), NO_ERROR);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(DosClose(file), NO_ERROR);
}

TEST_F(Emulation, ListingsOfFoldersAndRoots) {
  EXPECT_EQ(List("C:\\*.*"), (std::set<std::string>{"TREE"}));
  // Even an empty subdirectory delivers two entries, so the search gets a handle, unlike one of
  // the empty root of D.
  EXPECT_EQ(List("C:\\TREE\\SUB\\*.*"), (std::set<std::string>{".", ".."}));
  // Compared as sets, because the host lists a folder's entries in no fixed order.
  EXPECT_EQ(List("C:\\TREE\\*.*"), (std::set<std::string>{".", "..", "A.TXT", "SUB"}));
}

}  // namespace
