// The order in which a folder's entries reach the walk: the order people read names in, so
// that a page lists a folder as ls and file managers show it, not in the file system's hash
// order. The record is complete here, before the walk takes it, and no read is out for it.
#pragma once

#include "sys/posix/folder_record.h"

namespace sys {

void OrderEntries(FolderRecord& record);

}  // namespace sys
