// Win32 system services of the stand-in system, ANSI ("A") forms: the code page and character
// stepping, file search and attributes, directories, version, drives, the registry (read only),
// the system font table and the calling thread's last error. Names, signatures and constant
// values follow the public Win32 documentation; the behaviour is the stand-in system's, over the
// host file system (see docs/standin-system.md).
#ifndef TTFREFIT_PLATFORM_INCLUDE_SYSTEM_API_WIN32_SYSTEM_H_
#define TTFREFIT_PLATFORM_INCLUDE_SYSTEM_API_WIN32_SYSTEM_H_

#include "win32_types.h"

using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPBOOL = BOOL*;
using LSTATUS = LONG;
using ULONGLONG = std::uint64_t;
using PHKEY = HKEY*;

// ---- Errors (GetLastError values and registry results) ----
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DRIVE = 15;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_NOT_READY = 21;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

DWORD GetLastError();
void SetLastError(DWORD error);

// ---- Code page: GB18030, a superset of GBK, reported as code page 936 ----
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;

UINT GetACP();
// TRUE for the bytes that start a multibyte character (0x81-0xFE).
BOOL IsDBCSLeadByte(BYTE test_char);
// The next character after `current` (a lead byte steps over its whole character); at the
// terminating NUL it returns `current`.
LPSTR CharNextA(LPCSTR current);
// The character before `current`, found by stepping from `start`; `start` itself at the start.
LPSTR CharPrevA(LPCSTR start, LPCSTR current);
// Upper-/lower-case in place: single-byte a-z, and multibyte characters whose case partner is
// spelt with as many bytes. A pointer whose high word is zero passes one character in its low
// byte and returns the mapped character the same way, as the Win32 functions do.
LPSTR CharUpperA(LPSTR psz);
LPSTR CharLowerA(LPSTR psz);
DWORD CharUpperBuffA(LPSTR psz, DWORD length);
DWORD CharLowerBuffA(LPSTR psz, DWORD length);
// Case-insensitive comparison character by character, after CharUpperA's mapping.
int lstrcmpiA(LPCSTR a, LPCSTR b);
// The run-time library's multibyte-aware forms (code page 936 rules).
unsigned char* _mbsupr(unsigned char* s);
int _mbsicmp(const unsigned char* a, const unsigned char* b);

// Code pages accepted: CP_ACP, CP_OEMCP, 936 and 54936 (all GB18030 here) and CP_UTF8.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_bytes, LPWSTR dst,
                        int dst_chars);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_chars, LPSTR dst,
                        int dst_bytes, LPCSTR default_char, LPBOOL used_default_char);

// ---- Files ----
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x00000040;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;
static_assert(sizeof(WIN32_FIND_DATAA) == 320, "WIN32_FIND_DATAA has the Win32 layout");

// Search of one folder with the system's wildcard rules (case-insensitive; * and ?; "*.*" is
// everything; see docs/standin-system.md). "." and ".." come first in folders other than a
// drive's root; the name "nul" answers in every existing folder.
HANDLE FindFirstFileA(LPCSTR file_name, LPWIN32_FIND_DATAA find_data);
BOOL FindNextFileA(HANDLE find_file, LPWIN32_FIND_DATAA find_data);
BOOL FindClose(HANDLE find_file);
DWORD GetFileAttributesA(LPCSTR file_name);
// FILE_ATTRIBUTE_READONLY removes every write permission; its absence (FILE_ATTRIBUTE_NORMAL,
// for one) gives the owner write permission. The other attributes cannot be changed here.
BOOL SetFileAttributesA(LPCSTR file_name, DWORD attributes);
// The absolute stand-in path of `file_name` (separators made backslashes, "." and ".."
// resolved, relative paths taken against the current directory); no file is looked at.
DWORD GetFullPathNameA(LPCSTR file_name, DWORD buffer_length, LPSTR buffer, LPSTR* file_part);

// ---- Directories ----
// Buffer results: the length without the NUL when it fits, else the size needed with the NUL.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
DWORD GetCurrentDirectoryA(DWORD buffer_length, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path_name);

// ---- Version ----
inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr BYTE VER_NT_WORKSTATION = 1;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
using LPOSVERSIONINFOEXA = OSVERSIONINFOEXA*;
static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA is 148 bytes");
static_assert(sizeof(OSVERSIONINFOEXA) == 156, "OSVERSIONINFOEXA is 156 bytes");

// Fills the record whose dwOSVersionInfoSize is 148 or 156 (the extended fields only for 156);
// any other size fails with ERROR_INSUFFICIENT_BUFFER. The root's settings choose the version
// and may make the query fail.
BOOL GetVersionExA(LPOSVERSIONINFOA version_information);
inline BOOL GetVersionExA(LPOSVERSIONINFOEXA version_information) {
  return GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(version_information));
}

// ---- Drives ----
inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

// Root strings "A:\", "C:\", ... of the present drives, each ended by a NUL, the list ended by
// an empty string. Returns the length without the final NUL when it fits, else the size needed
// with it.
DWORD GetLogicalDriveStringsA(DWORD buffer_length, LPSTR buffer);
// Bit 0 for A:, bit 1 for B:, ... of the present drives.
DWORD GetLogicalDrives();
// The type of the drive whose root is given ("C:\"; null: the current directory's drive).
UINT GetDriveTypeA(LPCSTR root_path_name);

// ---- Registry (read only) ----
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(
    static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000000))));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(
    static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001))));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(
    static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000002))));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(
    static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000003))));
inline const HKEY HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(
    static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000005))));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

using REGSAM = DWORD;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;

// Opens `sub_key` (case-insensitive, backslash-separated; null or empty: the key itself).
LSTATUS RegOpenKeyA(HKEY key, LPCSTR sub_key, PHKEY result);
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM desired, PHKEY result);
// Value `index` in the key's order. The name buffer's length is in characters with the NUL and
// returns the name's length without it; a name that does not fit gives ERROR_MORE_DATA and
// leaves the length as it was. Data that do not fit give ERROR_MORE_DATA with the size needed.
LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR value_name, LPDWORD value_name_length,
                      LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_size);
// Name of subkey `index`, for walking a hive.
LSTATUS RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD name_length);
// The value's type and data (null or empty name: the key's default value). String data come in
// the code page with their NUL counted; data that do not fit give ERROR_MORE_DATA with the size
// needed, and a null data pointer just asks for the size.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD data_size);
LSTATUS RegCloseKey(HKEY key);

// ---- System font table ----
// Loads the font file (FreeType) and adds its faces to the table: the number of faces added, 0
// when the file cannot be loaded as a font.
int AddFontResourceA(LPCSTR file_name);
// Takes one load of the file out of the table: nonzero when the file was in it.
BOOL RemoveFontResourceA(LPCSTR file_name);

#endif  // TTFREFIT_PLATFORM_INCLUDE_SYSTEM_API_WIN32_SYSTEM_H_
