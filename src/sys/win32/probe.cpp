// The file probe on Windows: the file is opened by its path, without locking anyone
// out, for its true 64-bit length and, for an MP3 file, its last 128 bytes.
#include "sys/system.h"
#include "sys/win32/kernel32.h"
#include "tags/id3v1.h"
#include "text/zero_ended.h"

namespace sys {

static FileSize JoinSize(win32::Dword high, win32::Dword low) {
  return (static_cast<FileSize>(high) << 32) | low;
}

// Only a file on a disk is read: a name such as CON.MP3 opens a device, whose read
// could wait for ever.
static win32::Handle OpenDiskFile(Text path) {
  char name[win32::kMaxPath];
  if (!CopyZeroEnded(path, name)) return win32::InvalidHandle();
  win32::Handle file =
      win32::CreateFileA(name, win32::kGenericRead, win32::kFileShareRead | win32::kFileShareWrite,
                         nullptr, win32::kOpenExisting, 0, nullptr);
  if (win32::IsValid(file) && win32::GetFileType(file) != win32::kFileTypeDisk) {
    win32::CloseHandle(file);
    return win32::InvalidHandle();
  }
  return file;
}

// A file that cannot be opened or measured keeps the length its listing gave.
bool OpenProbe(ProbeFile& file, const DirSearch& listing, Text path, bool) {
  file.size = JoinSize(listing.entry.size_high, listing.entry.size_low);
  file.handle = OpenDiskFile(path);
  if (!win32::IsValid(file.handle)) return true;
  win32::Dword high = 0;
  win32::Dword low = win32::GetFileSize(file.handle, &high);
  if (low != win32::kInvalidFileSize || win32::GetLastError() == win32::kNoError) {
    file.size = JoinSize(high, low);
  }
  return true;
}

FileSize ProbeSize(ProbeFile& file) {
  return file.size;
}

static size_t ReadAt(ProbeFile& file, FileSize offset, char* buffer, size_t count) {
  if (!win32::IsValid(file.handle)) return 0;
  win32::Long high = static_cast<win32::Long>(offset >> 32);
  win32::Dword low = win32::SetFilePointer(file.handle, static_cast<win32::Long>(offset), &high,
                                           win32::kFileBegin);
  if (low == win32::kInvalidSetFilePointer && win32::GetLastError() != win32::kNoError) return 0;
  win32::Dword got = 0;
  if (!win32::ReadFile(file.handle, buffer, count, &got, nullptr)) return 0;
  return got;
}

void ReadTrailer(ProbeFile& file, FileSize size, char* trailer) {
  ReadAt(file, size - kTrailerSize, trailer, kTrailerSize);
}

void CloseProbe(ProbeFile& file) {
  if (win32::IsValid(file.handle)) win32::CloseHandle(file.handle);
  file.handle = win32::InvalidHandle();
}

}  // namespace sys
