// The shell of the stand-in system, ANSI forms: SHGetFileInfoA with the system image lists, icon
// indices and display names of drives, folders and files. Names, structures and constant values
// follow the public Win32 documentation; the icons, their indices and the names the shell gives
// are described in docs/folder-picker.md.
#ifndef TTFREFIT_PLATFORM_INCLUDE_COMMCTRL_API_WIN32_SHELL_H_
#define TTFREFIT_PLATFORM_INCLUDE_COMMCTRL_API_WIN32_SHELL_H_

#include "win32_commctrl.h"
#include "win32_system.h"

struct SHFILEINFOA {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  CHAR szDisplayName[MAX_PATH];
  CHAR szTypeName[80];
};
using SHFILEINFO = SHFILEINFOA;

inline constexpr UINT SHGFI_LARGEICON = 0x00000000;
inline constexpr UINT SHGFI_SMALLICON = 0x00000001;
inline constexpr UINT SHGFI_OPENICON = 0x00000002;
inline constexpr UINT SHGFI_SHELLICONSIZE = 0x00000004;
inline constexpr UINT SHGFI_PIDL = 0x00000008;
inline constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x00000010;
inline constexpr UINT SHGFI_ADDOVERLAYS = 0x00000020;
inline constexpr UINT SHGFI_OVERLAYINDEX = 0x00000040;
inline constexpr UINT SHGFI_ICON = 0x00000100;
inline constexpr UINT SHGFI_DISPLAYNAME = 0x00000200;
inline constexpr UINT SHGFI_TYPENAME = 0x00000400;
inline constexpr UINT SHGFI_ATTRIBUTES = 0x00000800;
inline constexpr UINT SHGFI_ICONLOCATION = 0x00001000;
inline constexpr UINT SHGFI_EXETYPE = 0x00002000;
inline constexpr UINT SHGFI_SYSICONINDEX = 0x00004000;
inline constexpr UINT SHGFI_LINKOVERLAY = 0x00008000;
inline constexpr UINT SHGFI_SELECTED = 0x00010000;
inline constexpr UINT SHGFI_ATTR_SPECIFIED = 0x00020000;

// Attributes of a shell object (SHFILEINFOA::dwAttributes with SHGFI_ATTRIBUTES).
inline constexpr DWORD SFGAO_FILESYSANCESTOR = 0x10000000;
inline constexpr DWORD SFGAO_FOLDER = 0x20000000;
inline constexpr DWORD SFGAO_FILESYSTEM = 0x40000000;
inline constexpr DWORD SFGAO_HASSUBFOLDER = 0x80000000;

// Asks the shell about a drive, folder or file. The path must exist unless
// SHGFI_USEFILEATTRIBUTES is given, when only its name and `file_attributes` count (a drive root
// of a listed drive always answers, with media or without). With SHGFI_SYSICONINDEX the result
// is the handle of the process's system image list of small (SHGFI_SMALLICON) or large icons
// and `iIcon` the index of the icon there; otherwise nonzero on success. SHGFI_ICON also hands
// back a new icon in `hIcon`, for the caller to destroy. SHGFI_ATTRIBUTES puts the object's
// attributes in `dwAttributes`: SFGAO_FILESYSTEM for everything, SFGAO_FOLDER and
// SFGAO_FILESYSANCESTOR for folders and drives, SFGAO_HASSUBFOLDER for a folder or ready drive
// that holds a folder (hidden ones too); with SHGFI_ATTR_SPECIFIED only those asked for in
// `dwAttributes` are worked out, and a call that asks for attributes alone, SFGAO_HASSUBFOLDER
// among them, reads the folder no further than its first subfolder. Zero on failure.
DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD file_attributes, SHFILEINFOA* info, UINT info_size,
                         UINT flags);
#define SHGetFileInfo SHGetFileInfoA

#endif  // TTFREFIT_PLATFORM_INCLUDE_COMMCTRL_API_WIN32_SHELL_H_
