/*
 * Turns OS/2 paths into host paths, and host errno values into OS/2 return codes. ToHostPath
 * checks no more than the drive's folder, so a missing file shows up in the caller's own host
 * call, whose errno goes to ReturnCodeFor. ENOENT does not tell which part of a path is missing;
 * MissingCodeFor settles that by looking at the parent folder.
 */
#include "host_paths.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

static std::string DrivesFolder() {
  const char* drives = getenv("TOLVANE_OS2_DRIVES");
  return drives != nullptr && *drives != 0 ? drives : ".";
}

static bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

HostPath ToHostPath(const char* os2_path) {
  HostPath host{NO_ERROR, "", ""};
  if (strlen(os2_path) >= CCHMAXPATH) {
    host.error = ERROR_FILENAME_EXCED_RANGE;
    return host;
  }
  const char* rest = os2_path;
  char letter = 'C';
  bool has_drive = isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':';
  if (has_drive) {
    letter = static_cast<char>(toupper(static_cast<unsigned char>(rest[0])));
    rest += 2;
  }
  if (has_drive || IsSeparator(rest[0])) {
    host.drive = DrivesFolder() + "/" + letter;
    if (!IsFolder(host.drive)) host.error = ERROR_INVALID_DRIVE;
    // The separator after the drive is appended as well: with the drives in ".", C:\MP3 becomes
    // ./C//MP3, and the host reads the double slash as one.
    host.path = host.drive + "/";  // a drive's current directory is its root
  }
  for (; *rest != 0; ++rest) host.path += IsSeparator(*rest) ? '/' : *rest;
  if (host.path.empty()) host.path = ".";
  return host;
}

APIRET ReturnCodeFor(int error) {
  switch (error) {
    case 0:
      return NO_ERROR;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ESPIPE:
      return ERROR_SEEK_ON_DEVICE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_GEN_FAILURE;
  }
}

APIRET MissingCodeFor(const std::string& host_path) {
  size_t last = host_path.find_last_of('/');
  // The slash stays on the folder, so that /X is looked for in / and not in an empty name.
  std::string folder = last == std::string::npos ? "." : host_path.substr(0, last + 1);
  return IsFolder(folder) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}
