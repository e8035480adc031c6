// The search calls over POSIX directory streams. Only the pattern of every entry of a
// directory ("*.*" or "*") is emulated, at the standard level, one entry per request.
// As on OS/2, a subdirectory lists "." and ".." and a drive's root does not; a folder
// that holds neither a file nor a subdirectory here (a device, a socket) is not listed.
#include <dirent.h>
#include <errno.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>

#include <map>

#include "host_paths.h"

namespace {

// The attribute bits a search may be asked to include, and those it must then exclude.
constexpr ULONG kMayHaveBits = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
constexpr ULONG kMustHaveShift = 8;
constexpr HDIR kFirstHandle = 2;  // 1 is the system's own handle

struct Search {
  DIR* stream;
  std::string folder;
  bool drive_root;
  ULONG attributes;
};

std::map<HDIR, Search> Searches;
HDIR NextHandle = kFirstHandle;

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The attributes of a host entry as OS/2 shows them; false for one OS/2 would not hold.
bool AttributesOf(const std::string& path, ULONG& attributes, off_t& size) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) return false;
  attributes = S_ISDIR(status.st_mode) ? FILE_DIRECTORY : FILE_ARCHIVED;
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= FILE_READONLY;
  size = S_ISREG(status.st_mode) ? status.st_size : 0;
  return true;
}

bool Matches(ULONG entry, ULONG asked) {
  ULONG must_have = (asked >> kMustHaveShift) & 0xFF;
  return (entry & kMayHaveBits & ~asked) == 0 && (must_have & ~entry) == 0;
}

// The next entry of `search` into `buffer`, or the code that ends the listing.
APIRET Deliver(Search& search, void* buffer, ULONG room) {
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(search.stream);
    if (entry == nullptr) return errno == 0 ? ERROR_NO_MORE_FILES : ReturnCodeFor(errno);
    bool is_dot = strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0;
    if (is_dot && search.drive_root) continue;
    ULONG attributes = 0;
    off_t size = 0;
    if (!AttributesOf(search.folder + "/" + entry->d_name, attributes, size)) continue;
    if (!Matches(attributes, search.attributes)) continue;
    size_t name_size = strlen(entry->d_name);
    if (offsetof(FILEFINDBUF3, achName) + name_size + 1 > room) return ERROR_BUFFER_OVERFLOW;
    FILEFINDBUF3& found = *static_cast<FILEFINDBUF3*>(buffer);
    memset(&found, 0, offsetof(FILEFINDBUF3, achName));
    found.cbFile = found.cbFileAlloc = size > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<ULONG>(size);
    found.attrFile = attributes;
    found.cchName = static_cast<UCHAR>(name_size);
    memcpy(found.achName, entry->d_name, name_size + 1);
    return NO_ERROR;
  }
}

// Splits `pattern` into its folder and its last part, which must ask for every entry.
bool SplitPattern(const char* pattern, std::string& folder) {
  const char* last = pattern;
  for (const char* c = pattern; *c != 0; ++c) {
    if (*c == '\\' || *c == '/' || (c == pattern + 1 && *c == ':')) last = c + 1;
  }
  if (strcmp(last, "*.*") != 0 && strcmp(last, "*") != 0) return false;
  folder.assign(pattern, static_cast<size_t>(last - pattern));
  return true;
}

}  // namespace

extern "C" {

APIRET APIENTRY DosFindFirst(const char* pattern, HDIR* handle, ULONG attributes, void* buffer,
                             ULONG room, ULONG* count, ULONG level) {
  if (level != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  if (strlen(pattern) >= CCHMAXPATH) return ERROR_FILENAME_EXCED_RANGE;
  if (*handle != HDIR_CREATE || *count == 0) return ERROR_INVALID_PARAMETER;
  std::string os2_folder;
  if (!SplitPattern(pattern, os2_folder)) return ERROR_INVALID_PARAMETER;
  HostPath host = ToHostPath(os2_folder.c_str());
  if (host.error != NO_ERROR) return host.error;
  DIR* stream = opendir(host.path.c_str());
  if (stream == nullptr) {
    return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ReturnCodeFor(errno);
  }
  Search search{stream, host.path, !host.drive.empty() && SameFolder(host.path, host.drive),
                attributes};
  APIRET rc = Deliver(search, buffer, room);
  if (rc != NO_ERROR) {
    closedir(stream);  // on any failure OS/2 keeps no handle
    return rc;
  }
  *handle = NextHandle++;
  *count = 1;
  Searches[*handle] = search;
  return NO_ERROR;
}

APIRET APIENTRY DosFindNext(HDIR handle, void* buffer, ULONG room, ULONG* count) {
  auto search = Searches.find(handle);
  if (search == Searches.end()) return ERROR_INVALID_HANDLE;
  if (*count == 0) return ERROR_INVALID_PARAMETER;
  APIRET rc = Deliver(search->second, buffer, room);
  *count = rc == NO_ERROR ? 1 : 0;
  return rc;
}

APIRET APIENTRY DosFindClose(HDIR handle) {
  auto search = Searches.find(handle);
  if (search == Searches.end()) return ERROR_INVALID_HANDLE;
  closedir(search->second.stream);
  Searches.erase(search);
  return NO_ERROR;
}

}  // extern "C"
