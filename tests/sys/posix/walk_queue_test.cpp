// The walk's side of the request queue over a queue of the test's own, which answers when
// and in which order the test says: late, out of order, not whole, or after the walk has
// dropped the folder.
#include "sys/posix/gather/walk_queue.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sys/posix/gather/memory_bounds.h"
#include "sys/posix/gather/queue.h"

namespace {

// What the fake queue saw and holds.
struct Fake {
  std::vector<sys::QueueRequest*> asked;     // in the order asked, not yet answered
  std::vector<sys::QueueRequest*> answered;  // ready for the walk
  std::vector<std::string> paths;            // every path asked, in order
  size_t ahead = 0;
  // Called when the walk waits and nothing is ready: must answer something.
  std::function<void()> on_wait;
  unsigned waits = 0;
};

Fake F;

sys::FolderRecord* RecordOf(std::vector<std::string> folders, std::vector<std::string> files = {}) {
  sys::FolderRecord* record = sys::NewRecord(0, nullptr, nullptr);
  for (const std::string& name : folders) {
    EXPECT_TRUE(sys::AddEntry(*record, name.data(), name.size(), sys::EntryKind::kFolder));
  }
  for (const std::string& name : files) {
    EXPECT_TRUE(sys::AddEntry(*record, name.data(), name.size(), sys::EntryKind::kFile));
  }
  EXPECT_TRUE(sys::AddNodes(*record));
  return record;
}

// Answers the request for `path` with `record` (null: not whole); it counts as ahead.
void Answer(const std::string& path, sys::FolderRecord* record) {
  auto it = std::find_if(F.asked.begin(), F.asked.end(),
                         [&](sys::QueueRequest* r) { return path == r->path; });
  ASSERT_NE(it, F.asked.end()) << path << " was not asked";
  sys::QueueRequest* request = *it;
  F.asked.erase(it);
  request->record = record;
  if (record != nullptr) {
    record->path_size = request->path_size;
    F.ahead += record->bytes;
  }
  F.answered.push_back(request);
}

sys::FolderNode& NodeOf(sys::FolderRecord& record, const std::string& name) {
  for (size_t i = 0; i < record.count; ++i) {
    const sys::EntryRecord& entry = record.entries[i];
    if (name == sys::NameOf(record, entry)) return *sys::NodeOfEntry(record, entry);
  }
  ADD_FAILURE() << name << " is not in the record";
  abort();
}

class WalkQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { F = Fake{}; }
  void TearDown() override {
    sys::WalkQueueStop();
    // Whatever is still out comes back, and is freed by the walk's side: no leak.
    EXPECT_TRUE(F.asked.empty());
    EXPECT_EQ(F.ahead, 0u);
  }
};

TEST_F(WalkQueueTest, AsksTheNearestFirstAndTakesAnswersInAnyOrder) {
  sys::FolderRecord* source = RecordOf({"a", "b", "c"}, {"f.txt"});
  sys::WalkQueueStart(*source);
  EXPECT_EQ(F.paths, (std::vector<std::string>{"a", "b", "c"}));
  Answer("c", RecordOf({}));
  Answer("a", RecordOf({"a1", "a2"}));
  // Taking a takes in every answer; a's subfolders come before b's and c's later ones.
  sys::FolderRecord* a = sys::WalkQueueTake(NodeOf(*source, "a"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 2u);
  EXPECT_EQ(F.paths, (std::vector<std::string>{"a", "b", "c", "a/a1", "a/a2"}));
  // a1 answers late: the walk waits for it and takes whatever comes meanwhile.
  F.on_wait = [] {
    if (F.waits == 1) Answer("b", RecordOf({"b1"}));
    if (F.waits == 2) Answer("a/a1", RecordOf({}, {"x.mp3"}));
  };
  sys::FolderRecord* a1 = sys::WalkQueueTake(NodeOf(*a, "a1"));
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->count, 1u);
  EXPECT_EQ(F.waits, 2u);
  EXPECT_EQ(F.paths.back(), "b/b1");  // b's subfolder asked as soon as b came
  sys::WalkQueueRelease(*a1);
  sys::FreeRecord(a1);
  // a2 is not whole: the walk gathers it itself, and its subfolders are asked first of all.
  Answer("a/a2", nullptr);
  EXPECT_EQ(sys::WalkQueueTake(NodeOf(*a, "a2")), nullptr);
  sys::FolderRecord* a2 = RecordOf({"deep"});
  a2->path_size = 4;  // "a/a2"
  a2->depth = 2;
  sys::WalkQueueAdd(NodeOf(*a, "a2"), *a2);
  EXPECT_EQ(F.paths.back(), "a/a2/deep");
  // The walk leaves a2 and a without entering "deep": dropped while asked, freed on answer.
  sys::WalkQueueRelease(*a2);
  sys::FreeRecord(a2);
  sys::WalkQueueRelease(*a);
  sys::FreeRecord(a);
  Answer("a/a2/deep", RecordOf({"never"}));
  // b was answered with a subfolder; the walk passes b by and takes c: b and what was
  // gathered below it go.
  sys::FolderRecord* c = sys::WalkQueueTake(NodeOf(*source, "c"));
  ASSERT_NE(c, nullptr);
  Answer("b/b1", RecordOf({}));  // b1's answer comes after b was dropped
  sys::WalkQueueRelease(*c);
  sys::FreeRecord(c);
  sys::WalkQueueRelease(*source);
  // Everything still ready is taken in and freed when the walk ends.
  sys::FreeRecord(source);
}

TEST_F(WalkQueueTest, SubfoldersOfAnEarlierFolderAreAskedBeforeThoseOfALaterOne) {
  sys::FolderRecord* source = RecordOf({"a", "b"});
  sys::WalkQueueStart(*source);
  Answer("a", RecordOf({"a1"}));
  Answer("b", RecordOf({"b1"}));
  sys::FolderRecord* a = sys::WalkQueueTake(NodeOf(*source, "a"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(F.paths, (std::vector<std::string>{"a", "b", "a/a1", "b/b1"}));
  Answer("a/a1", nullptr);
  Answer("b/b1", nullptr);
  sys::WalkQueueRelease(*a);
  sys::FreeRecord(a);
  sys::WalkQueueRelease(*source);
  sys::FreeRecord(source);
}

TEST_F(WalkQueueTest, AsksNoMoreWhileTheBoundAheadIsHalfFull) {
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("d" + std::to_string(1000 + i));
  sys::FolderRecord* source = RecordOf(names);
  F.ahead = sys::kAheadBytes / 2;  // as if records lay ahead already
  sys::WalkQueueStart(*source);
  EXPECT_TRUE(F.paths.empty());
  F.ahead = 0;
  // The walk reaches d1000 unasked and gathers it itself; then it asks again, but never
  // more at once than the bound on requests out.
  EXPECT_EQ(sys::WalkQueueTake(NodeOf(*source, "d1000")), nullptr);
  ASSERT_FALSE(F.paths.empty());
  EXPECT_EQ(F.paths.front(), "d1001");
  EXPECT_LT(F.paths.size(), names.size() - 1);
  size_t asked = F.paths.size();
  for (size_t i = 0; i < asked; ++i) Answer(F.paths[i], RecordOf({}));
  sys::FolderRecord* next = sys::WalkQueueTake(NodeOf(*source, "d1001"));
  ASSERT_NE(next, nullptr);
  EXPECT_GT(F.paths.size(), asked);
  sys::FreeRecord(next);
  // Let everything out be answered when the walk ends.
  for (size_t i = asked; i < F.paths.size(); ++i) Answer(F.paths[i], nullptr);
  sys::WalkQueueRelease(*source);
  sys::FreeRecord(source);
}

}  // namespace

// The fake queue.
namespace sys {

bool QueueRunning() {
  return true;
}

QueueRequest* QueueNewRequest(const char* path, size_t path_size) {
  QueueRequest* request = static_cast<QueueRequest*>(calloc(1, sizeof(QueueRequest) + path_size));
  request->path_size = path_size;
  if (path != nullptr) CopyBytes(request->path, path, path_size);
  return request;
}

void QueueFreeRequest(QueueRequest* request) {
  free(request);
}

void QueueAsk(QueueRequest* first) {
  for (QueueRequest* r = first; r != nullptr;) {
    QueueRequest* next = r->next;
    r->next = nullptr;
    F.asked.push_back(r);
    F.paths.push_back(r->path);
    r = next;
  }
}

QueueRequest* QueueTakeAnswers(bool wait, size_t given_back, size_t& ahead) {
  EXPECT_GE(F.ahead, given_back);
  F.ahead -= given_back;
  if (wait && F.answered.empty()) {
    ++F.waits;
    if (F.on_wait) F.on_wait();
    EXPECT_FALSE(F.answered.empty()) << "the walk waits for an answer that never comes";
  }
  QueueRequest* first = nullptr;
  for (auto it = F.answered.rbegin(); it != F.answered.rend(); ++it) {
    (*it)->next = first;
    first = *it;
  }
  F.answered.clear();
  ahead = F.ahead;
  return first;
}

// The end of the run: what is still out is answered, and the walk's side frees it.
void QueueStop() {
  while (!F.asked.empty()) Answer(F.asked.front()->path, nullptr);
}

}  // namespace sys
