// A folder's record within a bound of the test's own, which grants room until the test says
// it is spent: growth that the bound refuses leaves a record that says it is not whole and
// holds what it held, and the room a record counts is the room it holds, before a shrink and
// after it.
#include "sys/posix/records/folder_record.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Grants room while `left` lasts, and counts what it granted.
struct Bound {
  size_t left = SIZE_MAX;
  size_t granted = 0;
};

bool Grant(void* context, size_t bytes) {
  Bound& bound = *static_cast<Bound*>(context);
  if (bytes > bound.left) return false;
  bound.left -= bytes;
  bound.granted += bytes;
  return true;
}

std::string NameOf(const sys::FolderRecord& record, size_t index) {
  const sys::EntryRecord& entry = record.entries[index];
  return std::string(sys::NameOf(record, entry), entry.name_size);
}

std::string Name(size_t n) {
  return "entry-" + std::to_string(n) + std::string(n % 17, 'x');
}

void AddEntries(sys::FolderRecord& record, size_t count) {
  for (size_t n = record.count; n < count; ++n) {
    std::string name = Name(n);
    ASSERT_TRUE(sys::AddEntry(record, name.data(), name.size(), sys::EntryKind::kFile));
  }
}

// The room a record holds in its arrays, itself too: what its `bytes` must count.
size_t RoomHeld(const sys::FolderRecord& r) {
  return sizeof(sys::FolderRecord) + r.entries_room * sizeof(sys::EntryRecord) + r.names_room +
         r.read_aheads_room * sizeof(sys::ReadAhead) + r.tag_texts_room +
         r.node_count * sizeof(sys::FolderNode);
}

// What a record says of its entries, to compare before and after a refusal.
struct Seen {
  size_t count, names_size, read_ahead_count, tag_texts_size;
  std::vector<std::string> names;
  bool operator==(const Seen& other) const {
    return count == other.count && names_size == other.names_size &&
           read_ahead_count == other.read_ahead_count && tag_texts_size == other.tag_texts_size &&
           names == other.names;
  }
};

Seen SeenIn(const sys::FolderRecord& r) {
  Seen seen{r.count, r.names_size, r.read_ahead_count, r.tag_texts_size, {}};
  for (size_t i = 0; i < r.count; ++i) seen.names.push_back(NameOf(r, i));
  return seen;
}

class FolderRecordTest : public ::testing::Test {
 protected:
  void TearDown() override { sys::FreeRecord(record); }
  sys::FolderRecord* NewBounded() {
    record = sys::NewRecord(0, Grant, &bound);
    return record;
  }
  Bound bound;
  sys::FolderRecord* record = nullptr;
};

// One way a record grows: what it adds, and whether that was granted.
struct Growth {
  const char* what;
  std::function<bool(sys::FolderRecord&)> grow;
};

const std::vector<Growth> kGrowths = {
    {"an entry",
     [](sys::FolderRecord& r) {
       std::string name = Name(r.count);
       return sys::AddEntry(r, name.data(), name.size(), sys::EntryKind::kFile);
     }},
    {"a trailer",
     [](sys::FolderRecord& r) { return sys::AddReadAhead(r, r.entries[0]) != nullptr; }},
    {"tag texts", [](sys::FolderRecord& r) { return sys::AddTagTexts(r, 700) != nullptr; }},
};

TEST_F(FolderRecordTest, GrowthRefusedAtTheBoundLeavesTheRecordNotWholeAndAsItWas) {
  for (const Growth& growth : kGrowths) {
    SCOPED_TRACE(growth.what);
    bound = Bound{};
    sys::FreeRecord(record);
    ASSERT_NE(NewBounded(), nullptr);
    AddEntries(*record, 3);
    // The bound is spent: growth goes on while the room asked before lasts, then stops.
    bound.left = 0;
    Seen before = SeenIn(*record);
    size_t bytes = record->bytes;
    while (growth.grow(*record)) {
      ASSERT_EQ(record->status, 0);
      before = SeenIn(*record);
      bytes = record->bytes;
    }
    EXPECT_EQ(record->status, ENOBUFS);
    EXPECT_EQ(SeenIn(*record), before);
    EXPECT_EQ(record->bytes, bytes);
    EXPECT_EQ(record->bytes, RoomHeld(*record));
    // Every byte the record holds was granted; what is granted and unused is kept apart.
    EXPECT_EQ(bound.granted, record->bytes + record->room_left);
  }
}

TEST_F(FolderRecordTest, NewRecordRefusedByTheBoundIsNone) {
  bound.left = sizeof(sys::FolderRecord) - 1;
  EXPECT_EQ(NewBounded(), nullptr);
  EXPECT_EQ(bound.granted, 0u);
}

TEST_F(FolderRecordTest, RoomCountedIsTheRoomHeldBeforeAndAfterAShrink) {
  ASSERT_NE(NewBounded(), nullptr);
  // Sizes on either side of the bound below which an array moves to a block of its own.
  for (size_t count : {1, 5, 64, 65, 300, 4000}) {
    SCOPED_TRACE(count);
    AddEntries(*record, count);
    ASSERT_NE(sys::AddReadAhead(*record, record->entries[0]), nullptr);
    ASSERT_NE(sys::AddTagTexts(*record, 10), nullptr);
    EXPECT_EQ(record->bytes, RoomHeld(*record));
    Seen before = SeenIn(*record);
    sys::ShrinkRecord(*record);
    EXPECT_EQ(record->entries_room, record->count);
    EXPECT_EQ(record->names_room, record->names_size);
    EXPECT_EQ(record->bytes, RoomHeld(*record));
    EXPECT_EQ(SeenIn(*record), before);
  }
}

TEST_F(FolderRecordTest, EmptiedRecordHoldsItselfAloneAndKeepsItsStatus) {
  ASSERT_NE(NewBounded(), nullptr);
  AddEntries(*record, 500);
  ASSERT_NE(sys::AddReadAhead(*record, record->entries[0]), nullptr);
  record->status = ENOMEM;
  sys::EmptyRecord(*record);
  EXPECT_EQ(record->count, 0u);
  EXPECT_EQ(record->status, ENOMEM);
  EXPECT_EQ(record->bytes, sizeof(sys::FolderRecord));
  EXPECT_EQ(RoomHeld(*record), sizeof(sys::FolderRecord));
}

}  // namespace
