// Windows, 32-bit console: types and limits of the Windows layer.
#pragma once

#include <stddef.h>
#include <stdint.h>

// True sizes: the system reports a file's length with a high word.
using FileSize = uint64_t;

namespace win32 {

using Dword = unsigned long;
using Handle = void*;

// The ANSI services take paths of at most this many bytes, their NUL included.
constexpr size_t kMaxPath = 260;

struct FileTime {
  Dword low, high;
};

// The record FindFirstFileA and FindNextFileA fill in (WIN32_FIND_DATAA).
struct FindData {
  Dword attributes;
  FileTime created, accessed, written;
  Dword size_high, size_low;
  Dword reserved[2];
  char name[kMaxPath];  // the long name, NUL-terminated
  char short_name[14];
};

}  // namespace win32

namespace sys {

constexpr char kPathSeparator = '\\';
// Every path the walk builds fits the ANSI services with its NUL; an entry whose path
// would be longer is left out, since the system could not open it under a cut name.
constexpr size_t kPathCapacity = win32::kMaxPath;
constexpr size_t kIndexBufferSize = 64 * 1024;

// One level of the walk: its own search handle and the entry it delivered last.
struct DirSearch {
  win32::Handle handle;
  win32::FindData entry;
};

struct ProbeFile {
  win32::Handle handle;
  FileSize size;
};

// For the root of an empty drive, which has no entry at all, FindFirstFileA says
// ERROR_FILE_NOT_FOUND (2), no file matched; an empty folder lists "." and ".." and ends
// with ERROR_NO_MORE_FILES (18).
constexpr int kEmptyListingCodes[] = {2, 18};

}  // namespace sys
