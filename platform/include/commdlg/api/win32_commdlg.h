// The common open-file dialog of the stand-in system, ANSI form: OPENFILENAMEA, the OFN_* flags,
// GetOpenFileNameA and CommDlgExtendedError. Names, fields and values follow the public Win32
// documentation. The dialog is the layer's own (see docs/file-dialog.md): a folder list that
// moves through the stand-in system's drives and folders, a file list filtered by the chosen
// file type, a file-name field and OK and Cancel.
#ifndef TTFREFIT_PLATFORM_INCLUDE_COMMDLG_API_WIN32_COMMDLG_H_
#define TTFREFIT_PLATFORM_INCLUDE_COMMDLG_API_WIN32_COMMDLG_H_

#include "win32_user.h"

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  // Pairs of NUL-terminated texts, description then patterns ("*.ttf;*.fon"), ending with an
  // empty text.
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based index of the file type shown; 0 takes the first
  // In: the initial file name (or empty). Out: one full path, or with several files chosen
  // the folder, then each name, each NUL-terminated, and one more NUL.
  LPSTR lpstrFile;
  DWORD nMaxFile;  // size of lpstrFile in characters, its NUL included
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;     // out: where the (first) file name starts in lpstrFile
  WORD nFileExtension;  // out: where its extension starts, 0 when it has none
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;
using OPENFILENAME = OPENFILENAMEA;
using LPOPENFILENAME = LPOPENFILENAMEA;

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_SHOWHELP = 0x00000010;
inline constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
inline constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
inline constexpr DWORD OFN_ENABLETEMPLATEHANDLE = 0x00000080;
inline constexpr DWORD OFN_NOVALIDATE = 0x00000100;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
inline constexpr DWORD OFN_SHAREAWARE = 0x00004000;
inline constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
inline constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;
inline constexpr DWORD OFN_NONETWORKBUTTON = 0x00020000;
inline constexpr DWORD OFN_NOLONGNAMES = 0x00040000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;
inline constexpr DWORD OFN_LONGNAMES = 0x00200000;
inline constexpr DWORD OFN_ENABLEINCLUDENOTIFY = 0x00400000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;

// CommDlgExtendedError results.
inline constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
inline constexpr DWORD CDERR_INITIALIZATION = 0x0002;
inline constexpr DWORD FNERR_SUBCLASSFAILURE = 0x3001;
inline constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// Control ids of the open-file dialog (the public numbers of the system's dialog).
inline constexpr int chx1 = 0x0410;  // "open as read-only" check box
inline constexpr int stc1 = 0x0440;  // the current folder's path
inline constexpr int stc2 = 0x0441;  // label of the file-type list
inline constexpr int stc3 = 0x0442;  // label of the file-name field
inline constexpr int lst1 = 0x0460;  // the file list
inline constexpr int lst2 = 0x0461;  // the folder list: [..], [folder], [-x-] drives
inline constexpr int cmb1 = 0x0470;  // the file-type list
inline constexpr int edt1 = 0x0480;  // the file-name field

// Runs the open-file dialog modally over hwndOwner (disabled meanwhile). TRUE when the user
// chose files: lpstrFile holds them (see above), Flags has OFN_READONLY when the read-only box
// was checked, nFilterIndex is the file type in use. FALSE when the user cancelled
// (CommDlgExtendedError 0) or the dialog could not run (CDERR_*). A selection that does not fit
// nMaxFile is not accepted: the dialog says so and stays open, so nothing is lost in silence.
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
DWORD CommDlgExtendedError();
#define GetOpenFileName GetOpenFileNameA

#endif  // TTFREFIT_PLATFORM_INCLUDE_COMMDLG_API_WIN32_COMMDLG_H_
