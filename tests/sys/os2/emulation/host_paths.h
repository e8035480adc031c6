// How the emulation finds OS/2's files on this machine, and how it reports what went wrong
// the way OS/2 does.
//
// The folder named by TOLVANE_OS2_DRIVES holds one folder per drive: C:\MP3\A.MP3 is
// <drives>/C/MP3/A.MP3. '\' and '/' both separate. A path without a drive is taken from
// the host's current folder, which stands for the current directory; a path that starts
// with a separator but names no drive lies on drive C, the current drive.
#pragma once

#include <string>

#include "sys/os2/os2_api.h"

struct HostPath {
  APIRET error;       // NO_ERROR, or why the OS/2 path has no place on this machine
  std::string path;   // the host path
  std::string drive;  // the folder of its drive, empty for a path taken from the host's
};

HostPath ToHostPath(const char* os2_path);

// The return code OS/2 gives where the host reports `error` (an errno value).
APIRET ReturnCodeFor(int error);

// The code for a file or folder that is not there: 3 when a folder on its way is missing,
// 2 when only its last part is.
APIRET MissingCodeFor(const std::string& host_path);
