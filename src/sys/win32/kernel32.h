// The KERNEL32 services the Windows layer calls, declared as the Windows API documents
// them. The linker checks each declaration's argument bytes against the import library
// through the decorated name (CloseHandle@4, CreateFileA@28, ...).
#pragma once

#include "target.h"

namespace win32 {

using Bool = int;
using Long = long;

constexpr Dword kStdOutputHandle = static_cast<Dword>(-11);

constexpr Dword kGenericRead = 0x80000000;
constexpr Dword kGenericWrite = 0x40000000;
constexpr Dword kFileShareRead = 0x1;
constexpr Dword kFileShareWrite = 0x2;
constexpr Dword kCreateAlways = 2;
constexpr Dword kOpenExisting = 3;
constexpr Dword kFileAttributeNormal = 0x80;
constexpr Dword kFileBegin = 0;
constexpr Dword kFileTypeDisk = 1;
constexpr Dword kInvalidFileSize = 0xFFFFFFFF;
constexpr Dword kInvalidSetFilePointer = 0xFFFFFFFF;

constexpr Dword kNoError = 0;
constexpr Dword kErrorFileNotFound = 2;
constexpr Dword kErrorNoMoreFiles = 18;
constexpr Dword kErrorFilenameExcedRange = 206;

// INVALID_HANDLE_VALUE, which C++ cannot spell as a constant expression.
inline Handle InvalidHandle() {
  return reinterpret_cast<Handle>(static_cast<intptr_t>(-1));
}
inline bool IsValid(Handle handle) {
  return handle != InvalidHandle();
}

extern "C" {

__declspec(dllimport) Handle __stdcall GetStdHandle(Dword which);
__declspec(dllimport) char* __stdcall GetCommandLineA();
__declspec(dllimport) Dword __stdcall GetLastError();
[[noreturn]] __declspec(dllimport) void __stdcall ExitProcess(unsigned status);

__declspec(dllimport) Handle
    __stdcall CreateFileA(const char* name, Dword access, Dword share, void* security,
                          Dword disposition, Dword flags, Handle template_file);
__declspec(dllimport) Bool
    __stdcall ReadFile(Handle file, void* buffer, Dword count, Dword* got, void* overlapped);
__declspec(dllimport) Bool __stdcall WriteFile(Handle file, const void* bytes, Dword count,
                                               Dword* written, void* overlapped);
__declspec(dllimport) Dword
    __stdcall SetFilePointer(Handle file, Long low, Long* high, Dword method);
__declspec(dllimport) Dword __stdcall GetFileSize(Handle file, Dword* high);
__declspec(dllimport) Dword __stdcall GetFileType(Handle file);
__declspec(dllimport) Bool __stdcall CloseHandle(Handle object);

__declspec(dllimport) Handle __stdcall FindFirstFileA(const char* pattern, FindData* entry);
__declspec(dllimport) Bool __stdcall FindNextFileA(Handle search, FindData* entry);
__declspec(dllimport) Bool __stdcall FindClose(Handle search);

}  // extern "C"

}  // namespace win32
