// Basic Win32 data types, handles and constants shared by every part of the platform layer.
// Written for this project from the public Win32 documentation; the widths match the 32-bit
// Windows ABI where the programs depend on them (DWORD, WORD, LONG are 32/16/32 bits).
#ifndef TTFREFIT_PLATFORM_INCLUDE_BASE_WIN32_TYPES_H_
#define TTFREFIT_PLATFORM_INCLUDE_BASE_WIN32_TYPES_H_

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using WCHAR = char16_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using COLORREF = DWORD;

using LPSTR = char*;
using LPCSTR = const char*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPLONG = LONG*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are opaque pointers to distinct incomplete types, so the compiler keeps them apart.
#define REFIT_DECLARE_HANDLE(name) \
  struct name##__;                 \
  using name = name##__*
REFIT_DECLARE_HANDLE(HWND);
REFIT_DECLARE_HANDLE(HICON);
REFIT_DECLARE_HANDLE(HDC);
REFIT_DECLARE_HANDLE(HKEY);
REFIT_DECLARE_HANDLE(HINSTANCE);
REFIT_DECLARE_HANDLE(HMENU);
REFIT_DECLARE_HANDLE(HFONT);
REFIT_DECLARE_HANDLE(HIMAGELIST);
REFIT_DECLARE_HANDLE(HTREEITEM);
#undef REFIT_DECLARE_HANDLE
using HANDLE = void*;
using HCURSOR = HICON;
using HMODULE = HINSTANCE;
using HGDIOBJ = void*;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

inline constexpr DWORD MAX_PATH = 260;

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

inline constexpr WORD LOWORD(DWORD_PTR v) {
  return static_cast<WORD>(v & 0xFFFF);
}
inline constexpr WORD HIWORD(DWORD_PTR v) {
  return static_cast<WORD>((v >> 16) & 0xFFFF);
}
inline constexpr LONG MAKELONG(WORD lo, WORD hi) {
  return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
inline constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(lo, hi)));
}
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}

#endif  // TTFREFIT_PLATFORM_INCLUDE_BASE_WIN32_TYPES_H_
