// DOS, 16-bit real mode: types and limits of the DOS layer. The program, its data and
// its stack share one 64 KB segment, so every buffer here is small.
#pragma once

#include <stddef.h>
#include <stdint.h>

using FileSize = uint32_t;

namespace sys {

constexpr char kPathSeparator = '\\';
// DOS resolves no path longer than this; the command tail is shorter still.
constexpr size_t kPathCapacity = 128;
constexpr size_t kIndexBufferSize = 16 * 1024;  // a few int 21h writes, and room to spare

// One level of the walk: DOS's find record itself. DOS keeps a listing's whole state in
// it, so each level owns one and points the disk transfer area at it before each request.
struct DirSearch {
  uint8_t dos_state[21];
  uint8_t attributes;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];  // 8.3, ended by a NUL
} __attribute__((packed));

static_assert(sizeof(DirSearch) == 43, "DOS writes 43 bytes into the find record");

struct ProbeFile {
  bool open;
  uint16_t handle;
  FileSize size;
};

// A folder lists "." first; the root of an empty drive has no entry at all, and DOS ends
// that listing at once with 18, "no more files".
constexpr int kEmptyListingCodes[] = {18};

}  // namespace sys
