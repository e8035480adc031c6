// The order in which a folder's entries reach the walk. The record is complete here, before
// the walk takes it; for now its entries keep the order the system listed them in.
#pragma once

#include "sys/posix/folder_record.h"

namespace sys {

void OrderEntries(FolderRecord& record);

}  // namespace sys
