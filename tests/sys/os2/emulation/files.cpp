// The file calls over POSIX: an OS/2 file handle is the host's descriptor. As on OS/2,
// a handle is valid only while it is open (the standard handles 0, 1 and 2 always are),
// reading or writing needs the access it was opened with, and the sharing mode of every
// open handle binds every later DosOpen of the same file: a handle that denies writers
// keeps a file from being opened for writing and is itself refused while another handle
// writes. What another program holds open is modelled by handles the loader opens before
// the program starts. The read-only attribute is the host file's lack of write
// permission, which denies writing even to root.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "host_paths.h"

namespace {

constexpr ULONG kExistsMask = 0x000F;
constexpr ULONG kNewMask = 0x00F0;
constexpr ULONG kAccessMask = 0x0007;
constexpr ULONG kShareMask = 0x0070;
constexpr off_t kLargestPosition = 0xFFFFFFFF;
constexpr HFILE kLastStandardHandle = 2;

// A handle DosOpen gave out: its file, its access and what it lets others do.
struct OpenFile {
  dev_t device;
  ino_t inode;
  ULONG access;
  ULONG share;
};
std::map<HFILE, OpenFile> OpenFiles;

bool Reads(ULONG access) {
  return access != OPEN_ACCESS_WRITEONLY;
}

bool Writes(ULONG access) {
  return access != OPEN_ACCESS_READONLY;
}

bool Denies(ULONG share, ULONG access) {
  switch (share) {
    case OPEN_SHARE_DENYREADWRITE:
      return true;
    case OPEN_SHARE_DENYWRITE:
      return Writes(access);
    case OPEN_SHARE_DENYREAD:
      return Reads(access);
    default:
      return false;
  }
}

// Whether a new handle with `access` and `share` may join those already open on the file.
APIRET SharingAllows(const struct stat& status, ULONG access, ULONG share) {
  for (const auto& [handle, open] : OpenFiles) {
    if (open.device != status.st_dev || open.inode != status.st_ino) continue;
    if (Denies(open.share, access) || Denies(share, open.access)) return ERROR_SHARING_VIOLATION;
  }
  return NO_ERROR;
}

// NO_ERROR for a handle that is open and may be used as `use` asks (read or write).
APIRET Usable(HFILE handle, bool (*use)(ULONG access)) {
  if (handle <= kLastStandardHandle) return NO_ERROR;
  auto open = OpenFiles.find(handle);
  if (open == OpenFiles.end()) return ERROR_INVALID_HANDLE;
  return use == nullptr || use(open->second.access) ? NO_ERROR : ERROR_ACCESS_DENIED;
}

bool IsReadOnly(const struct stat& status) {
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The host's open flags for `mode`, or -1 for an access OS/2 does not know.
int AccessFlags(ULONG mode) {
  switch (mode & kAccessMask) {
    case OPEN_ACCESS_READONLY:
      return O_RDONLY;
    case OPEN_ACCESS_WRITEONLY:
      return O_WRONLY;
    case OPEN_ACCESS_READWRITE:
      return O_RDWR;
    default:
      return -1;
  }
}

// What DosOpen does with an existing file, as host open flags and the action reported.
APIRET OpenExisting(const struct stat& status, ULONG flags, ULONG mode, int& open_flags,
                    ULONG& action) {
  if (S_ISDIR(status.st_mode)) return ERROR_ACCESS_DENIED;
  if (Writes(mode & kAccessMask) && IsReadOnly(status)) return ERROR_ACCESS_DENIED;
  APIRET shared = SharingAllows(status, mode & kAccessMask, mode & kShareMask);
  if (shared != NO_ERROR) return shared;
  switch (flags & kExistsMask) {
    case OPEN_ACTION_OPEN_IF_EXISTS:
      action = FILE_EXISTED;
      return NO_ERROR;
    case OPEN_ACTION_REPLACE_IF_EXISTS:
      open_flags |= O_TRUNC;
      action = FILE_TRUNCATED;
      return NO_ERROR;
    default:
      return ERROR_OPEN_FAILED;
  }
}

APIRET OpenNew(const std::string& path, ULONG flags, int& open_flags, ULONG& action) {
  APIRET missing = MissingCodeFor(path);
  if (missing == ERROR_PATH_NOT_FOUND) return missing;
  if ((flags & kNewMask) != OPEN_ACTION_CREATE_IF_NEW) return ERROR_OPEN_FAILED;
  open_flags |= O_CREAT | O_EXCL;
  action = FILE_CREATED;
  return NO_ERROR;
}

bool IsFull(int error) {
  return error == ENOSPC || error == EDQUOT;
}

}  // namespace

extern "C" {

APIRET APIENTRY DosOpen(const char* name, HFILE* handle, ULONG* action, ULONG, ULONG, ULONG flags,
                        ULONG mode, void*) {
  HostPath host = ToHostPath(name);
  if (host.error != NO_ERROR) return host.error;
  int open_flags = AccessFlags(mode);
  if (open_flags < 0) return ERROR_INVALID_ACCESS;
  ULONG share = mode & kShareMask;
  if (share < OPEN_SHARE_DENYREADWRITE || share > OPEN_SHARE_DENYNONE)
    return ERROR_INVALID_PARAMETER;
  if (mode & OPEN_FLAGS_NOINHERIT) open_flags |= O_CLOEXEC;
  struct stat status;
  APIRET rc;
  if (stat(host.path.c_str(), &status) == 0) {
    rc = OpenExisting(status, flags, mode, open_flags, *action);
  } else if (errno == ENOENT) {
    rc = OpenNew(host.path, flags, open_flags, *action);
  } else {
    rc = ReturnCodeFor(errno);
  }
  if (rc != NO_ERROR) return rc;
  int fd = open(host.path.c_str(), open_flags | O_NOCTTY, 0666);
  if (fd < 0) return ReturnCodeFor(errno);
  if (fstat(fd, &status) != 0) {
    close(fd);
    return ReturnCodeFor(errno);
  }
  *handle = static_cast<HFILE>(fd);
  OpenFiles[*handle] = OpenFile{status.st_dev, status.st_ino, mode & kAccessMask, share};
  return NO_ERROR;
}

APIRET APIENTRY DosRead(HFILE handle, void* buffer, ULONG count, ULONG* actual) {
  *actual = 0;
  APIRET usable = Usable(handle, Reads);
  if (usable != NO_ERROR) return usable;
  ssize_t got;
  do {
    got = read(static_cast<int>(handle), buffer, count);
  } while (got < 0 && errno == EINTR);
  *actual = got > 0 ? static_cast<ULONG>(got) : 0;
  return got < 0 ? ReturnCodeFor(errno) : NO_ERROR;
}

// All of it, or the error that stopped it, with what was written before. A full disk is
// no error to OS/2: the call succeeds with what fit, and only the count tells the caller.
APIRET APIENTRY DosWrite(HFILE handle, const void* buffer, ULONG count, ULONG* actual) {
  const char* bytes = static_cast<const char*>(buffer);
  *actual = 0;
  APIRET usable = Usable(handle, Writes);
  if (usable != NO_ERROR) return usable;
  while (*actual < count) {
    ssize_t written = write(static_cast<int>(handle), bytes + *actual, count - *actual);
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || (written < 0 && IsFull(errno))) return NO_ERROR;
    if (written < 0) return ReturnCodeFor(errno);
    *actual += static_cast<ULONG>(written);
  }
  return NO_ERROR;
}

// Positions are 32-bit: a file too long for them cannot be moved in beyond 4 GiB.
APIRET APIENTRY DosSetFilePtr(HFILE handle, LONG distance, ULONG method, ULONG* position) {
  APIRET usable = Usable(handle, nullptr);
  if (usable != NO_ERROR) return usable;
  int fd = static_cast<int>(handle);
  off_t base;
  if (method == FILE_BEGIN) {
    base = 0;
  } else if (method == FILE_CURRENT) {
    base = lseek(fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat status;
    base = fstat(fd, &status) == 0 ? status.st_size : -1;
  } else {
    return ERROR_INVALID_FUNCTION;
  }
  if (base < 0) return ReturnCodeFor(errno);
  off_t target = base + distance;
  if (target < 0) return ERROR_NEGATIVE_SEEK;
  if (target > kLargestPosition) return ERROR_INVALID_PARAMETER;
  if (lseek(fd, target, SEEK_SET) < 0) return ReturnCodeFor(errno);
  *position = static_cast<ULONG>(target);
  return NO_ERROR;
}

APIRET APIENTRY DosClose(HFILE handle) {
  APIRET usable = Usable(handle, nullptr);
  if (usable != NO_ERROR) return usable;
  OpenFiles.erase(handle);
  return close(static_cast<int>(handle)) == 0 ? NO_ERROR : ReturnCodeFor(errno);
}

}  // extern "C"
