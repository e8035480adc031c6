// The reads of tagged files over a ring of the test's own, which answers when, in which
// order and with which error the test says: every file, whether its tag lies in the first
// KiB, runs on, waits for a reader or gets one handed back, ends with the trailer and the
// fields that reading it directly gives, and every slot, reader and descriptor comes back;
// a failed ring keeps what is out for good and leaves those files to the probe.
#include "sys/posix/gather/file_reads.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tag_harness.h"
#include "tags/id3v2.h"

namespace {

using namespace tag_harness;

// A read or an advice asked of the fake ring and not yet answered.
struct Asked {
  uint64_t tag;
  int fd;
  char* into;  // null for the advice
  unsigned count;
  uint64_t offset;
};

struct FakeRing {
  std::vector<Asked> out;    // in the order asked
  std::vector<int> advised;  // descriptors whose read-ahead was turned off
};

FakeRing F;

bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

struct TestFile {
  Bytes bytes;
  TagFormat format;
  int fd = -1;
  uint32_t entry = 0;
};

// An MP3 file numbered `n`: its ID3v2.3 tag, with `before` bytes of another frame ahead of
// the text frames so that the tag runs on past the first KiB, the sound, and a trailer.
TestFile Mp3(int n, size_t before, const Bytes& title = "") {
  std::string number = std::to_string(n);
  Bytes frames = before > 0 ? Id3v2Frame(3, "PRIV", Bytes(before, 'p')) : "";
  frames += Id3v2Frame(3, "TPE1", Latin1("Wer " + number)) +
            Id3v2Frame(3, "TIT2", Latin1(title.empty() ? "Was " + number : title)) +
            Id3v2Frame(3, "TALB", Latin1("Wo " + number));
  return {Id3v2Tag(3, frames) + Bytes(2000, '\x55') + Id3v1Trailer("Alt " + number, "", ""),
          TagFormat::kMp3};
}

// Files whose tags run on, each to a point of its own.
std::vector<TestFile> RunningOn(int count) {
  std::vector<TestFile> files;
  for (int n = 0; n < count; ++n) files.push_back(Mp3(n, 3000 + 37 * n));
  return files;
}

// A file of each kind a gatherer meets, by turns.
TestFile OfKind(int n) {
  switch (n % 6) {
    case 0:  // all in the first read
      return Mp3(n, 0);
    case 1:  // a tag that runs on past the first read
      return Mp3(n, 3000 + 100 * n);
    case 2:  // a title cut short, far in
      return Mp3(n, 20000, Bytes(1500, 't'));
    case 3: {  // more frames than the reader follows: it gives up
      Bytes frames = Id3v2Frame(3, "TPE1", Latin1("Vorn"));
      for (unsigned frame = 0; frame < kId3v2MostFrames; ++frame) {
        frames += Id3v2Frame(3, "PRIV", "");
      }
      return {Id3v2Tag(3, frames + Id3v2Frame(3, "TIT2", Latin1("Zu weit"))) + Bytes(500, 'x') +
                  Id3v1Trailer("Alt", "", ""),
              TagFormat::kMp3};
    }
    case 4:  // no tag but the trailer
      return {Bytes(3000, '\x55') + Id3v1Trailer("Alt", "", ""), TagFormat::kMp3};
    default:  // a format without a trailer
      return {"fLaC" + Bytes(600, '\0'), TagFormat::kFlac};
  }
}

std::vector<TestFile> Assorted(int count) {
  std::vector<TestFile> files;
  for (int n = 0; n < count; ++n) files.push_back(OfKind(n));
  return files;
}

// Which of a file's reads one asked is, told by where it goes.
enum class ReadKind { kAdvice, kTrailer, kHead };

class FileReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    F = FakeRing{};
    reads_ = std::make_unique<sys::FileReads>();
    ASSERT_TRUE(sys::StartFileReads(*reads_));
  }

  void TearDown() override {
    sys::StopFileReads(*reads_);
    for (sys::FolderRecord* record : records_) sys::FreeRecord(record);
  }

  // A folder of `files`, each in a file of its own in memory, every one asked at once.
  sys::FolderRecord& AskAll(std::vector<TestFile>& files) {
    sys::FolderRecord* record = sys::NewRecord(0, nullptr, nullptr);
    records_.push_back(record);
    for (TestFile& file : files) {
      std::string name = "f" + std::to_string(record->count);
      file.fd = memfd_create(name.c_str(), MFD_CLOEXEC);
      EXPECT_GE(file.fd, 0);
      EXPECT_EQ(write(file.fd, file.bytes.data(), file.bytes.size()),
                static_cast<ssize_t>(file.bytes.size()));
      file.entry = static_cast<uint32_t>(record->count);
      EXPECT_TRUE(sys::AddEntry(*record, name.data(), name.size(), sys::EntryKind::kFile));
      record->entries[file.entry].size = file.bytes.size();
      record->entries[file.entry].read_ahead = sys::ReadAheadState::kAsk;
    }
    for (TestFile& file : files) {
      EXPECT_TRUE(sys::HasFreeSlot(*reads_));
      if (!sys::HasFreeSlot(*reads_)) break;
      sys::AskFileReads(*reads_, ring_, *record, file.entry, file.fd, file.format);
    }
    return *record;
  }

  ReadKind KindOf(const Asked& asked) const {
    if (asked.into == nullptr) return ReadKind::kAdvice;
    for (const sys::ReadSlot& slot : reads_->slots) {
      if (asked.into == slot.trailer) return ReadKind::kTrailer;
    }
    return ReadKind::kHead;
  }

  // Answers the read out at `at` as the kernel would: with what pread gives, or `error`.
  void Answer(size_t at, int error = 0) {
    Asked asked = F.out[at];
    F.out.erase(F.out.begin() + static_cast<ptrdiff_t>(at));
    int result = -error;
    if (error == 0 && asked.into != nullptr) {
      ssize_t got = pread(asked.fd, asked.into, asked.count, static_cast<off_t>(asked.offset));
      result = got < 0 ? -errno : static_cast<int>(got);
    }
    most_waiting_ = std::max(most_waiting_, reads_->waiting_count);
    sys::TakeFileResult(*reads_, ring_, asked.tag, result);
    most_waiting_ = std::max(most_waiting_, reads_->waiting_count);
  }

  // Answers the first read out of `file`; false where none is.
  bool AnswerNextOf(const TestFile& file, int error = 0) {
    for (size_t at = 0; at < F.out.size(); ++at) {
      if (F.out[at].fd == file.fd) {
        Answer(at, error);
        return true;
      }
    }
    return false;
  }

  std::unique_ptr<sys::FileReads> reads_;
  sys::Ring ring_{};
  std::vector<sys::FolderRecord*> records_;
  unsigned most_waiting_ = 0;  // files seen waiting for a reader at once
};

// The trailer and fields kept of `file` are those that reading it directly gives.
void ExpectAsReadDirectly(const sys::FolderRecord& record, const TestFile& file) {
  const sys::EntryRecord& entry = record.entries[file.entry];
  ASSERT_EQ(entry.read_ahead, sys::ReadAheadState::kRead) << file.entry;
  const sys::ReadAhead& ahead = record.read_aheads[entry.extra];
  Bytes trailer = HasId3v1Trailer(file.format) ? file.bytes.substr(file.bytes.size() - 128) : "";
  EXPECT_EQ(Bytes(ahead.bytes, ahead.got), trailer) << file.entry;
  Playing direct = Play(file.format, PlayedFile(file.bytes));
  Fields fields(kTagFieldCount);
  if (ahead.head == sys::HeadState::kFields) {
    const char* text = record.tag_texts + ahead.fields_at;
    for (int field = 0; field < kTagFieldCount; ++field) {
      fields[field].assign(text, ahead.field_size[field]);
      text += ahead.field_size[field];
    }
  } else {
    EXPECT_EQ(ahead.head, sys::HeadState::kNone) << file.entry;
  }
  EXPECT_EQ(fields, direct.fields) << file.entry;
  EXPECT_EQ(ahead.gave_up, direct.gave_up) << file.entry;
}

// Every slot and reader is free once, no file is out, and every file's descriptor is closed.
void ExpectAllGivenBack(const sys::FileReads& reads, const sys::FolderRecord& record,
                        const std::vector<TestFile>& files) {
  EXPECT_FALSE(sys::HasReadsOut(reads));
  EXPECT_EQ(record.read_aheads_out, 0u);
  EXPECT_EQ(reads.waiting_count, 0u);
  std::vector<unsigned> slots(reads.free_slots, reads.free_slots + reads.free_count);
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(std::unique(slots.begin(), slots.end()), slots.end()) << "a slot given back twice";
  EXPECT_EQ(slots.size(), sys::kFilesAtOnce);
  std::vector<uint8_t> readers(reads.free_readers, reads.free_readers + reads.free_reader_count);
  std::sort(readers.begin(), readers.end());
  EXPECT_EQ(std::unique(readers.begin(), readers.end()), readers.end()) << "a reader twice";
  EXPECT_EQ(readers.size(), sys::kTagsReadOn);
  for (const TestFile& file : files) EXPECT_FALSE(IsOpen(file.fd)) << file.entry;
}

TEST_F(FileReadsTest, GivesWhatADirectReadGivesInAnyOrderOfResults) {
  enum class Order { kAsAsked, kLastFirst, kShuffled };
  struct Case {
    const char* what;
    Order order;
    unsigned seed;
  } cases[] = {
      {"as asked", Order::kAsAsked, 0},
      {"the last asked first", Order::kLastFirst, 0},
      {"shuffled", Order::kShuffled, 1},
      {"shuffled otherwise", Order::kShuffled, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestFile> files = Assorted(sys::kFilesAtOnce);
    sys::FolderRecord& record = AskAll(files);
    std::mt19937 pick(c.seed);
    while (!F.out.empty()) {
      size_t at = c.order == Order::kAsAsked     ? 0
                  : c.order == Order::kLastFirst ? F.out.size() - 1
                                                 : pick() % F.out.size();
      Answer(at);
    }
    for (const TestFile& file : files) ExpectAsReadDirectly(record, file);
    ExpectAllGivenBack(*reads_, record, files);
  }
}

TEST_F(FileReadsTest, AFileWaitsForAReaderAndTakesTheOneHandedBack) {
  // Two batches in turn: the second finds every reader the first had handed back.
  for (int batch = 0; batch < 2; ++batch) {
    SCOPED_TRACE(batch);
    most_waiting_ = 0;
    std::vector<TestFile> files = RunningOn(sys::kTagsReadOn + 2);
    sys::FolderRecord& record = AskAll(files);
    // The first reads of every file, in order: each tag runs on, and the last two find
    // every reader taken.
    for (size_t first = F.out.size(); first > 0; --first) Answer(0);
    EXPECT_EQ(reads_->waiting_count, 2u);
    while (!F.out.empty()) Answer(0);
    EXPECT_EQ(most_waiting_, 2u);
    for (const TestFile& file : files) ExpectAsReadDirectly(record, file);
    ExpectAllGivenBack(*reads_, record, files);
  }
}

TEST_F(FileReadsTest, AFailedReadLeavesWhatItWouldHaveBroughtToTheProbe) {
  struct Case {
    const char* what;
    ReadKind fails;
    int head;  // which of the file's head reads fails, from 1
    bool trailer_kept;
    bool fields_kept;
  } cases[] = {
      {"the advice", ReadKind::kAdvice, 0, true, true},
      {"the trailer", ReadKind::kTrailer, 0, false, false},
      {"the first head", ReadKind::kHead, 1, true, false},
      {"a head read on, by a reader of its own", ReadKind::kHead, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestFile> files = {Mp3(1, 3000)};
    sys::FolderRecord& record = AskAll(files);
    int heads = 0;
    while (!F.out.empty()) {
      ReadKind kind = KindOf(F.out.front());
      if (kind == ReadKind::kHead) ++heads;
      bool fails = kind == c.fails && (kind != ReadKind::kHead || heads == c.head);
      Answer(0, fails ? EIO : 0);
    }
    const sys::EntryRecord& entry = record.entries[files[0].entry];
    if (c.fields_kept) {
      ExpectAsReadDirectly(record, files[0]);
    } else if (c.trailer_kept) {
      ASSERT_EQ(entry.read_ahead, sys::ReadAheadState::kRead);
      const sys::ReadAhead& ahead = record.read_aheads[entry.extra];
      EXPECT_EQ(Bytes(ahead.bytes, ahead.got), files[0].bytes.substr(files[0].bytes.size() - 128));
      EXPECT_EQ(ahead.head, sys::HeadState::kAsk);
    } else {
      EXPECT_EQ(entry.read_ahead, sys::ReadAheadState::kAsk);
    }
    ExpectAllGivenBack(*reads_, record, files);
  }
}

TEST_F(FileReadsTest, AFailedRingKeepsWhatIsOutForGoodAndLeavesItToTheProbe) {
  std::vector<TestFile> files = RunningOn(6);
  sys::FolderRecord& record = AskAll(files);
  for (int done = 0; done < 3; ++done) {
    while (AnswerNextOf(files[done])) {
    }
  }
  AnswerNextOf(files[3]);                                          // its advice alone
  for (int first = 0; first < 3; ++first) AnswerNextOf(files[4]);  // out on its tag's rest
  for (int lost = 3; lost < 6; ++lost) {
    bool out = std::any_of(F.out.begin(), F.out.end(),
                           [&](const Asked& asked) { return asked.fd == files[lost].fd; });
    EXPECT_TRUE(out) << lost;
  }
  sys::LoseFileReads(*reads_);
  F.out.clear();  // never answered: the ring is gone
  for (int done = 0; done < 3; ++done) {
    ExpectAsReadDirectly(record, files[done]);
    EXPECT_FALSE(IsOpen(files[done].fd));
  }
  for (int lost = 3; lost < 6; ++lost) {
    EXPECT_EQ(record.entries[files[lost].entry].read_ahead, sys::ReadAheadState::kAsk) << lost;
    // What the kernel may still write to, or read from, is never given to another file.
    EXPECT_TRUE(IsOpen(files[lost].fd)) << lost;
  }
  EXPECT_EQ(record.read_aheads_out, 0u);
  EXPECT_FALSE(sys::HasFreeSlot(*reads_));
  for (int lost = 3; lost < 6; ++lost) close(files[lost].fd);
}

}  // namespace

// The fake ring: each read is kept until the test answers it. A read must go to an open
// descriptor whose read-ahead was turned off before, and into a buffer no other read out
// writes into.
namespace sys {

void AskRead(Ring&, uint64_t tag, int fd, char* into, unsigned count, uint64_t offset) {
  EXPECT_TRUE(IsOpen(fd)) << "a read of a closed descriptor";
  EXPECT_NE(std::find(F.advised.begin(), F.advised.end(), fd), F.advised.end())
      << "a read with the file's read-ahead on";
  for (const Asked& other : F.out) {
    bool overlaps =
        other.into != nullptr && into < other.into + other.count && other.into < into + count;
    EXPECT_FALSE(overlaps) << "two reads out into one buffer";
  }
  F.out.push_back({tag, fd, into, count, offset});
}

void AskNoReadAhead(Ring&, uint64_t tag, int fd) {
  EXPECT_TRUE(IsOpen(fd)) << "advice on a closed descriptor";
  F.advised.push_back(fd);
  F.out.push_back({tag, fd, nullptr, 0, 0});
}

}  // namespace sys
