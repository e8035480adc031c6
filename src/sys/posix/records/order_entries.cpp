#include "sys/posix/records/order_entries.h"

namespace sys {

void OrderEntries(FolderRecord& record) {
  SortByName(record.entries, record.count, [&record](const EntryRecord& entry) {
    return Text{NameOf(record, entry), entry.name_size};
  });
}

}  // namespace sys
