#include "sys/posix/order_entries.h"

namespace sys {

void OrderEntries(FolderRecord&) {}

}  // namespace sys
