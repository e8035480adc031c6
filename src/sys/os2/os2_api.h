// The OS/2 control program calls this build makes (DOSCALLS), declared here in our own
// words from their documented interface: the types, structures, constants and return
// codes that the OS/2 layer and its emulation use, and nothing more.
#pragma once

#include <stddef.h>
#include <stdint.h>

// OS/2's own calling convention, _System: the caller pushes the arguments from right to
// left and removes them, the result comes in EAX, and EBX, ESI, EDI and EBP survive. GCC's
// i386 convention is exactly that, so this build needs no keyword; an OS/2 compiler spells
// it _System and is told so on its command line (-DOS2_SYSTEM_LINKAGE=_System).
#ifndef OS2_SYSTEM_LINKAGE
#define OS2_SYSTEM_LINKAGE
#endif
#define APIENTRY OS2_SYSTEM_LINKAGE

// The 32-bit system's integer types, whatever the host's `long` is.
typedef uint8_t UCHAR;
typedef uint16_t USHORT;
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef ULONG APIRET;  // 0 for success, else one of the error codes below
typedef ULONG HFILE;
typedef ULONG HDIR;
typedef ULONG HMODULE;

// The longest path, its NUL included, and the longest name of one path component.
constexpr size_t CCHMAXPATH = 260;
constexpr size_t CCHMAXPATHCOMP = 256;

// Return codes.
constexpr APIRET NO_ERROR = 0;
constexpr APIRET ERROR_INVALID_FUNCTION = 1;
constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr APIRET ERROR_ACCESS_DENIED = 5;
constexpr APIRET ERROR_INVALID_HANDLE = 6;
constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr APIRET ERROR_INVALID_ACCESS = 12;
constexpr APIRET ERROR_INVALID_DRIVE = 15;
constexpr APIRET ERROR_NO_MORE_FILES = 18;
constexpr APIRET ERROR_GEN_FAILURE = 31;
constexpr APIRET ERROR_SHARING_VIOLATION = 32;
constexpr APIRET ERROR_INVALID_PARAMETER = 87;
constexpr APIRET ERROR_BROKEN_PIPE = 109;
constexpr APIRET ERROR_OPEN_FAILED = 110;
constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
constexpr APIRET ERROR_DISK_FULL = 112;
constexpr APIRET ERROR_INVALID_LEVEL = 124;
constexpr APIRET ERROR_NEGATIVE_SEEK = 131;
constexpr APIRET ERROR_SEEK_ON_DEVICE = 132;
constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;

// DosOpen: what to do when the file exists (low four bits) and when it does not (next four).
constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;
// DosOpen: the access wanted, what others may do meanwhile, and inheritance.
constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
constexpr ULONG OPEN_FLAGS_NOINHERIT = 0x0080;
// DosOpen: the action taken, as reported.
constexpr ULONG FILE_EXISTED = 1;
constexpr ULONG FILE_CREATED = 2;
constexpr ULONG FILE_TRUNCATED = 3;

// File attributes, as DosOpen takes them and DosFindFirst reports them.
constexpr ULONG FILE_NORMAL = 0x0000;
constexpr ULONG FILE_READONLY = 0x0001;
constexpr ULONG FILE_HIDDEN = 0x0002;
constexpr ULONG FILE_SYSTEM = 0x0004;
constexpr ULONG FILE_DIRECTORY = 0x0010;
constexpr ULONG FILE_ARCHIVED = 0x0020;

// DosSetFilePtr: where the distance is counted from.
constexpr ULONG FILE_BEGIN = 0;
constexpr ULONG FILE_CURRENT = 1;
constexpr ULONG FILE_END = 2;

// DosFindFirst: a new handle for the search, and the standard level of information.
constexpr HDIR HDIR_CREATE = 0xFFFFFFFFu;
constexpr ULONG FIL_STANDARD = 1;

// DosExit: end the whole process, not only the calling thread.
constexpr ULONG EXIT_PROCESS = 1;

// The handle of standard output.
constexpr HFILE HFILE_STDOUT = 1;

// One entry of a search at the standard level.
struct FDATE {
  USHORT packed;  // day, month, years since 1980
};
struct FTIME {
  USHORT packed;  // two-second units, minutes, hours
};
struct FILEFINDBUF3 {
  ULONG oNextEntryOffset;  // to the next entry in the buffer; 0 for the last
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONG cbFile;
  ULONG cbFileAlloc;
  ULONG attrFile;
  UCHAR cchName;  // the length of the name, without its NUL
  char achName[CCHMAXPATHCOMP];
};
// The system writes the entry at these offsets, whatever the compiler's alignment.
static_assert(offsetof(FILEFINDBUF3, cbFile) == 16 && offsetof(FILEFINDBUF3, attrFile) == 24 &&
                  offsetof(FILEFINDBUF3, cchName) == 28 && offsetof(FILEFINDBUF3, achName) == 29,
              "FILEFINDBUF3 as OS/2 lays it out");

extern "C" {

APIRET APIENTRY DosOpen(const char* pszFileName, HFILE* phf, ULONG* pulAction, ULONG cbFile,
                        ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, void* peaop2);
APIRET APIENTRY DosRead(HFILE hFile, void* pBuffer, ULONG cbRead, ULONG* pcbActual);
APIRET APIENTRY DosWrite(HFILE hFile, const void* pBuffer, ULONG cbWrite, ULONG* pcbActual);
APIRET APIENTRY DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, ULONG* ibActual);
APIRET APIENTRY DosClose(HFILE hFile);

APIRET APIENTRY DosFindFirst(const char* pszFileSpec, HDIR* phdir, ULONG flAttribute,
                             void* pfindbuf, ULONG cbBuf, ULONG* pcFileNames, ULONG ulInfoLevel);
APIRET APIENTRY DosFindNext(HDIR hDir, void* pfindbuf, ULONG cbfindbuf, ULONG* pcFilenames);
APIRET APIENTRY DosFindClose(HDIR hDir);

// With EXIT_PROCESS it never returns.
[[noreturn]] void APIENTRY DosExit(ULONG action, ULONG result);

}  // extern "C"
