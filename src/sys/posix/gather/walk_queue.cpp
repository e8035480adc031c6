// Map of this file: the walk's order (one list of nodes, nearest first, with a cursor at
// the first one not yet asked for), then what moves a node along its states:
//
//   kKnown --ask--> kAsked --answer--> kAnswered --take--> kTaken
//      \______________\_____________________________take__/
//
// A node leaves the order when it is taken or dropped; the walk always takes or drops the
// first one, since it reaches folders in the order they stand there. A dropped node that
// was asked leaves its request behind without an asker, and that answer is freed when it
// comes. Everything here runs on the walk's thread.
#include "sys/posix/gather/walk_queue.h"

#include "sys/posix/checked.h"
#include "sys/posix/fs/open_file.h"
#include "sys/posix/gather/memory_bounds.h"
#include "sys/posix/gather/queue.h"

namespace sys {

namespace {

// Requests out at once, at most: for each of the kMostWorkersAtFirst workers, its
// kFoldersInHand and one more waiting.
constexpr unsigned kMostAsked = kMostWorkersAtFirst * (kFoldersInHand + 1);

struct WalkOrder {
  FolderNode* first;
  FolderNode* cursor;  // every node before it is passed
  unsigned asked;      // requests out, cancelled ones too
  size_t ahead;        // bytes of records ahead, as the queue last said
  size_t given_back;   // bytes of records taken or dropped since
  bool active;
};

WalkOrder Walk;
FolderNode SourceNode;  // the source's own node, never in the order

void Move(FolderNode& node, NodeState from, NodeState to) {
  TOLVANE_CHECK(node.state == from);
  (void)from;
  node.state = to;
}

const EntryRecord& EntryOf(const FolderNode& node) {
  return node.parent->record->entries[node.entry];
}

Text NodeName(const FolderNode& node) {
  return Text{NameOf(*node.parent->record, EntryOf(node)), EntryOf(node).name_size};
}

// A request names its folder by a path from the source: folders not opened from there are
// the walk's own.
size_t PathSizeOf(const FolderNode& node) {
  const FolderRecord& parent = *node.parent->record;
  if (parent.path_size == kNoPath) return kNoPath;
  size_t size = PathBelowSize(parent.path_size, EntryOf(node).name_size);
  return OpensFromSource(size, parent.depth + 1) ? size : kNoPath;
}

// Writes the node's path below the source into `path`, its parents' first; its size. The
// recursion is no deeper than the node, which PathSizeOf found to open from the source.
size_t WritePathBelow(const FolderNode& node, char* path) {
  size_t size = node.parent != &SourceNode ? WritePathBelow(*node.parent, path) : 0;
  return AppendBelow(path, size, NodeName(node));
}

QueueRequest* NewRequestFor(FolderNode& node, size_t path_size) {
  QueueRequest* request = QueueNewRequest(nullptr, path_size);
  if (request == nullptr) return nullptr;
  size_t written = WritePathBelow(node, request->path);
  TOLVANE_CHECK(written == path_size);
  (void)written;
  request->asker = &node;
  return request;
}

// The answers that have come, and the bytes ahead now; one call of the queue a folder.
QueueRequest* Exchange(bool wait) {
  size_t given_back = Walk.given_back;
  Walk.given_back = 0;
  return QueueTakeAnswers(wait, given_back, Walk.ahead);
}

// Asks for the nearest folders not yet asked, as far as the bounds allow.
void AskAhead() {
  size_t ahead = Walk.ahead > Walk.given_back ? Walk.ahead - Walk.given_back : 0;
  if (Walk.cursor == nullptr || Walk.asked >= kMostAsked || ahead >= kAskBelowBytes) return;
  QueueRequest* first = nullptr;
  QueueRequest** last = &first;
  while (Walk.cursor != nullptr && Walk.asked < kMostAsked) {
    FolderNode& node = *Walk.cursor;
    Walk.cursor = node.next;
    if (node.passed) continue;
    node.passed = true;
    size_t path_size = PathSizeOf(node);
    if (path_size == kNoPath) continue;
    QueueRequest* request = NewRequestFor(node, path_size);
    if (request == nullptr) continue;  // the walk gathers it
    Move(node, NodeState::kKnown, NodeState::kAsked);
    node.request = request;
    ++Walk.asked;
    *last = request;
    last = &request->next;
  }
  if (first != nullptr) QueueAsk(first);
}

// Whether the place after `after` (the first place, where it is null) comes before the
// cursor, with only passed nodes between them. The cursor never lies past a node not yet
// passed: it is that node, or one before it.
bool ComesBeforeCursor(const FolderNode* after) {
  if (after == nullptr) return true;
  for (const FolderNode* node = after->next; node != nullptr; node = node->next) {
    if (node == Walk.cursor) return true;
    if (!node->passed) return false;
  }
  return Walk.cursor == nullptr;
}

// Puts the nodes of `record`, the folder of `parent`, in the order after `after` (first of
// all when it is null).
void Insert(FolderNode& parent, FolderRecord& record, FolderNode* after) {
  if (record.node_count == 0) return;
  bool nearest = ComesBeforeCursor(after);
  FolderNode*& link = after != nullptr ? after->next : Walk.first;
  FolderNode* rest = link;
  for (size_t i = 0; i < record.node_count; ++i) {
    FolderNode& node = record.nodes[i];
    node.parent = &parent;
    node.state = NodeState::kKnown;
    node.passed = false;
    node.next = i + 1 < record.node_count ? &record.nodes[i + 1] : rest;
  }
  link = &record.nodes[0];
  if (nearest) Walk.cursor = &record.nodes[0];
}

void Drop(FolderNode& node);

// A record the walk will not take: it and what was gathered below it go.
void DropRecord(FolderRecord* record) {
  if (record == nullptr) return;
  WalkQueueRelease(*record);
  Walk.given_back += record->bytes;
  FreeRecord(record);
}

// Takes the first node out of the order.
void Unlink(FolderNode& node) {
  TOLVANE_CHECK(Walk.first == &node);
  Walk.first = node.next;
  if (Walk.cursor == &node) Walk.cursor = node.next;
  node.next = nullptr;
}

void Drop(FolderNode& node) {
  Unlink(node);
  switch (node.state) {
    case NodeState::kAsked:
      node.request->asker = nullptr;  // its answer is freed when it comes
      break;
    case NodeState::kAnswered:
      DropRecord(node.record);  // its nodes come next in the order
      break;
    default:
      break;
  }
  node.state = NodeState::kTaken;
  node.record = nullptr;
}

void TakeIn(QueueRequest* answers) {
  while (answers != nullptr) {
    QueueRequest* request = answers;
    answers = request->next;
    --Walk.asked;
    FolderNode* node = request->asker;
    FolderRecord* record = request->record;
    QueueFreeRequest(request);
    if (node == nullptr) {  // dropped while it was out
      if (record != nullptr) {
        Walk.given_back += record->bytes;
        FreeRecord(record);
      }
      continue;
    }
    Move(*node, NodeState::kAsked, NodeState::kAnswered);
    node->record = record;
    if (record == nullptr) continue;
    record->depth = node->parent->record->depth + 1;
    Insert(*node, *record, node);
  }
}

}  // namespace

void WalkQueueStart(FolderRecord& source_record) {
  Walk = WalkOrder{nullptr, nullptr, 0, 0, 0, true};
  TakeIn(Exchange(false));  // none yet: what lies ahead
  SourceNode = FolderNode{};
  SourceNode.state = NodeState::kTaken;
  SourceNode.record = &source_record;
  Insert(SourceNode, source_record, nullptr);
  AskAhead();
}

bool WalkQueueActive() {
  return Walk.active;
}

FolderNode* NodeOfEntry(FolderRecord& record, const EntryRecord& entry) {
  if (!Walk.active || entry.kind != EntryKind::kFolder || entry.extra >= record.node_count) {
    return nullptr;
  }
  return &record.nodes[entry.extra];
}

FolderRecord* WalkQueueTake(FolderNode& node) {
  TOLVANE_CHECK(node.state != NodeState::kTaken);
  // Folders before it that the walk passed by without entering.
  while (Walk.first != nullptr && Walk.first != &node) Drop(*Walk.first);
  TakeIn(Exchange(false));
  while (node.state == NodeState::kAsked) TakeIn(Exchange(true));
  Unlink(node);
  FolderRecord* record = node.state == NodeState::kAnswered ? node.record : nullptr;
  node.state = NodeState::kTaken;
  node.record = record;
  if (record != nullptr) Walk.given_back += record->bytes;
  AskAhead();
  return record;
}

void WalkQueueAdd(FolderNode& node, FolderRecord& record) {
  TOLVANE_CHECK(node.state == NodeState::kTaken);
  TOLVANE_CHECK(record.depth == node.parent->record->depth + 1);
  node.record = &record;
  Insert(node, record, nullptr);
  AskAhead();
}

void WalkQueueRelease(FolderRecord& record) {
  for (size_t i = 0; i < record.node_count; ++i) {
    if (record.nodes[i].state != NodeState::kTaken) Drop(record.nodes[i]);
  }
}

void WalkQueueStop() {
  while (Walk.first != nullptr) Drop(*Walk.first);
  QueueStop();
  TakeIn(Exchange(false));  // every answer now has no asker, and goes
  Exchange(false);          // and their bytes with them
  Walk.active = false;
}

}  // namespace sys
