// The common controls of the stand-in system that the folder picker uses, ANSI forms: the tree
// view ("SysTreeView32"), the extended combo box ("ComboBoxEx32") and image lists. Names,
// structures and constant values follow the public Win32 documentation; the controls draw into
// the character grid (see docs/folder-picker.md).
#ifndef TTFREFIT_PLATFORM_INCLUDE_COMMCTRL_API_WIN32_COMMCTRL_H_
#define TTFREFIT_PLATFORM_INCLUDE_COMMCTRL_API_WIN32_COMMCTRL_H_

#include "win32_user.h"

// Registers the window classes of the common controls ("SysTreeView32", "ComboBoxEx32"); the
// program entry calls it before the program runs. Calling it again has no further effect.
void InitCommonControls();

// ---- Image lists ----
inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR = 0x0000;
inline constexpr UINT ILC_COLORDDB = 0x00FE;
// The colour values from here on equal the bits per pixel (0x18 is 24) and form a field, not
// single bits: ILC_COLOR24 contains the bits of both ILC_COLOR8 and ILC_COLOR16, so compare the
// whole field. ILC_MASK is a separate bit that can be combined with any of them.
inline constexpr UINT ILC_COLOR4 = 0x0004;
inline constexpr UINT ILC_COLOR8 = 0x0008;
inline constexpr UINT ILC_COLOR16 = 0x0010;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;

inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;
inline constexpr UINT ILD_BLEND25 = 0x0002;
inline constexpr UINT ILD_BLEND50 = 0x0004;
inline constexpr UINT ILD_MASK = 0x0010;
// Second names for the blend values, so a switch cannot have a case for both names of a pair.
inline constexpr UINT ILD_FOCUS = ILD_BLEND25;
inline constexpr UINT ILD_SELECTED = ILD_BLEND50;

// An image list holds icons (each drawn as symbols in the grid) of one size. A list made by the
// shell for the system's icons is shared by the whole process; destroying it takes the icons
// away from every control that shows them.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
// CImageList's destructor destroys the list it still holds, so a wrapper attached to the shared
// system list must be detached before it goes away.
BOOL ImageList_Destroy(HIMAGELIST himl);
int ImageList_GetImageCount(HIMAGELIST himl);
// Puts a copy of the icon at index `i` (-1: after the last); the new index, or -1.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON icon);
// The index -1 makes the replace call append, so the result is the new icon's index, or -1 on
// failure.
inline int ImageList_AddIcon(HIMAGELIST himl, HICON icon) {
  return ImageList_ReplaceIcon(himl, -1, icon);
}
// The previous background colour; CLR_NONE draws the icons transparently.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST himl);
// Draws image `i` with its top-left corner at client pixel x,y of the device context's window.
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdc, int x, int y, UINT style);

// ---- Tree view ----
inline constexpr UINT TV_FIRST = 0x1100;
// lParam points to a TVINSERTSTRUCT and the result is the new item's handle, which CTreeCtrl casts
// back from LRESULT.
inline constexpr UINT TVM_INSERTITEMA = TV_FIRST + 0;
// lParam is the item's handle; TVI_ROOT in its place empties the tree, which is how DeleteAllItems
// works.
inline constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
inline constexpr UINT TVM_EXPAND = TV_FIRST + 2;
inline constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
inline constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
inline constexpr UINT TVM_GETINDENT = TV_FIRST + 6;
inline constexpr UINT TVM_SETINDENT = TV_FIRST + 7;
inline constexpr UINT TVM_GETIMAGELIST = TV_FIRST + 8;
inline constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
// wParam is a TVGN_ relation and lParam the item to start from. CTreeCtrl passes a null item for
// the relations that need no start: root, first visible and caret.
inline constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
inline constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
inline constexpr UINT TVM_GETITEMA = TV_FIRST + 12;
inline constexpr UINT TVM_SETITEMA = TV_FIRST + 13;
inline constexpr UINT TVM_GETVISIBLECOUNT = TV_FIRST + 16;
inline constexpr UINT TVM_HITTEST = TV_FIRST + 17;
inline constexpr UINT TVM_SORTCHILDREN = TV_FIRST + 19;
inline constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
// The names without a suffix stand for the ANSI messages, so the text that goes with them is char
// text.
inline constexpr UINT TVM_INSERTITEM = TVM_INSERTITEMA;
inline constexpr UINT TVM_GETITEM = TVM_GETITEMA;
inline constexpr UINT TVM_SETITEM = TVM_SETITEMA;

// The TVI_ values are markers in handle form and must never be dereferenced. The cast through
// LONG_PTR sign-extends them: -0x10000 is 0xFFFF0000 with 32-bit pointers and 0xFFFFFFFFFFFF0000
// with 64-bit ones. They are const rather than constexpr because reinterpret_cast is not allowed
// in a constant expression.
inline const HTREEITEM TVI_ROOT =
    reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(-0x10000)));
inline const HTREEITEM TVI_FIRST =
    reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(-0x0FFFF)));
inline const HTREEITEM TVI_LAST =
    reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(-0x0FFFE)));
inline const HTREEITEM TVI_SORT =
    reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(-0x0FFFD)));

// TVM_GETNEXTITEM relations
inline constexpr UINT TVGN_ROOT = 0x0000;
// Relations are consecutive numbers, not flags: 3 is the parent, not next and previous together.
inline constexpr UINT TVGN_NEXT = 0x0001;
inline constexpr UINT TVGN_PREVIOUS = 0x0002;
inline constexpr UINT TVGN_PARENT = 0x0003;
inline constexpr UINT TVGN_CHILD = 0x0004;
inline constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
inline constexpr UINT TVGN_NEXTVISIBLE = 0x0006;
inline constexpr UINT TVGN_PREVIOUSVISIBLE = 0x0007;
inline constexpr UINT TVGN_DROPHILITE = 0x0008;
// The caret is the selected item: TVM_GETNEXTITEM reads it and TVM_SELECTITEM sets it with this
// same value.
inline constexpr UINT TVGN_CARET = 0x0009;
inline constexpr UINT TVGN_LASTVISIBLE = 0x000A;

// TVM_EXPAND actions
inline constexpr UINT TVE_COLLAPSE = 0x0001;
inline constexpr UINT TVE_EXPAND = 0x0002;
// Toggle is 3, the bits of collapse (1) and expand (2) together, so testing one bit would mistake
// it for either. Mask with TVE_ACTIONMASK and compare the result: 0x8001 & 0x0003 gives 1, a
// collapse, with TVE_COLLAPSERESET as a modifier.
inline constexpr UINT TVE_TOGGLE = 0x0003;
inline constexpr UINT TVE_EXPANDPARTIAL = 0x4000;
inline constexpr UINT TVE_COLLAPSERESET = 0x8000;
inline constexpr UINT TVE_ACTIONMASK = 0x0003;

// TVITEM masks and states
inline constexpr UINT TVIF_TEXT = 0x0001;
inline constexpr UINT TVIF_IMAGE = 0x0002;
inline constexpr UINT TVIF_PARAM = 0x0004;
inline constexpr UINT TVIF_STATE = 0x0008;
inline constexpr UINT TVIF_HANDLE = 0x0010;
inline constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
inline constexpr UINT TVIF_CHILDREN = 0x0040;

inline constexpr UINT TVIS_SELECTED = 0x0002;
inline constexpr UINT TVIS_CUT = 0x0004;
inline constexpr UINT TVIS_DROPHILITED = 0x0008;
inline constexpr UINT TVIS_BOLD = 0x0010;
inline constexpr UINT TVIS_EXPANDED = 0x0020;
inline constexpr UINT TVIS_EXPANDEDONCE = 0x0040;
inline constexpr UINT TVIS_EXPANDPARTIAL = 0x0080;
// Bits 8 to 11 hold an overlay image index and bits 12 to 15 a state image index, so both are
// numbers to be shifted into place, not flags.
inline constexpr UINT TVIS_OVERLAYMASK = 0x0F00;
inline constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
inline constexpr UINT TVIS_USERMASK = 0xF000;

inline constexpr int I_CHILDRENCALLBACK = -1;
// A marker address, not a string: compare the pointer with it before reading any text through it.
inline LPSTR const LPSTR_TEXTCALLBACKA = reinterpret_cast<LPSTR>(static_cast<LONG_PTR>(-1));
inline constexpr int I_IMAGECALLBACK = -1;

// TVM_SETIMAGELIST / TVM_GETIMAGELIST
inline constexpr WPARAM TVSIL_NORMAL = 0;
inline constexpr WPARAM TVSIL_STATE = 2;

struct TVITEMA {
  // TVIF_ bits naming the members that take part. CTreeCtrl's insert with text and images passes
  // 0x01 | 0x02 | 0x20 = 0x23, so the zero state and lParam it also passes are not meant as
  // values.
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  // Selects the bits of `state` that count: to clear TVIS_BOLD, pass state 0 with stateMask
  // TVIS_BOLD.
  UINT stateMask;
  // Input when an item is inserted or set; for TVM_GETITEM the caller supplies the buffer here and
  // its size in cchTextMax.
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
using LPTVITEMA = TVITEMA*;
using TVITEM = TVITEMA;
using LPTVITEM = TVITEMA*;
using TV_ITEM = TVITEMA;

struct TVINSERTSTRUCTA {
  HTREEITEM hParent;
  // A sibling's handle, or TVI_FIRST, TVI_LAST or TVI_SORT to choose the place without one.
  HTREEITEM hInsertAfter;
  TVITEMA item;
};
using LPTVINSERTSTRUCTA = TVINSERTSTRUCTA*;
using TVINSERTSTRUCT = TVINSERTSTRUCTA;
using LPTVINSERTSTRUCT = TVINSERTSTRUCTA*;
using TV_INSERTSTRUCT = TVINSERTSTRUCTA;

// TVM_HITTEST
inline constexpr UINT TVHT_NOWHERE = 0x0001;
inline constexpr UINT TVHT_ONITEMICON = 0x0002;
inline constexpr UINT TVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT TVHT_ONITEMINDENT = 0x0008;
inline constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
inline constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
inline constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
// The union is 0x46, so test it with &, not ==. The indent, the button and the area right of the
// label do not count as the item.
inline constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
inline constexpr UINT TVHT_ABOVE = 0x0100;
inline constexpr UINT TVHT_BELOW = 0x0200;
inline constexpr UINT TVHT_TORIGHT = 0x0400;
inline constexpr UINT TVHT_TOLEFT = 0x0800;

// The caller fills `pt` in client coordinates; the hit test fills `flags` and `hItem`.
struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};
using LPTVHITTESTINFO = TVHITTESTINFO*;

// Notifications (WM_NOTIFY)
inline constexpr UINT TVN_FIRST = 0U - 400U;
// Codes count down from TVN_FIRST, which wraps round to 0xFFFFFE70 in 32-bit unsigned arithmetic;
// this one is 0xFFFFFE6F, or -401 when read as signed.
inline constexpr UINT TVN_SELCHANGINGA = TVN_FIRST - 1;
inline constexpr UINT TVN_SELCHANGEDA = TVN_FIRST - 2;
inline constexpr UINT TVN_GETDISPINFOA = TVN_FIRST - 3;
inline constexpr UINT TVN_SETDISPINFOA = TVN_FIRST - 4;
inline constexpr UINT TVN_ITEMEXPANDINGA = TVN_FIRST - 5;
inline constexpr UINT TVN_ITEMEXPANDEDA = TVN_FIRST - 6;
inline constexpr UINT TVN_BEGINDRAGA = TVN_FIRST - 7;
inline constexpr UINT TVN_BEGINRDRAGA = TVN_FIRST - 8;
inline constexpr UINT TVN_DELETEITEMA = TVN_FIRST - 9;
inline constexpr UINT TVN_BEGINLABELEDITA = TVN_FIRST - 10;
inline constexpr UINT TVN_ENDLABELEDITA = TVN_FIRST - 11;
inline constexpr UINT TVN_KEYDOWN = TVN_FIRST - 12;
inline constexpr UINT TVN_SELCHANGING = TVN_SELCHANGINGA;
inline constexpr UINT TVN_SELCHANGED = TVN_SELCHANGEDA;
inline constexpr UINT TVN_ITEMEXPANDING = TVN_ITEMEXPANDINGA;
inline constexpr UINT TVN_ITEMEXPANDED = TVN_ITEMEXPANDEDA;
inline constexpr UINT TVN_DELETEITEM = TVN_DELETEITEMA;

// NMTREEVIEW.action of the selection notifications
inline constexpr UINT TVC_UNKNOWN = 0x0000;
inline constexpr UINT TVC_BYMOUSE = 0x0001;
inline constexpr UINT TVC_BYKEYBOARD = 0x0002;

// The header must stay the first member: WM_NOTIFY delivers an NMHDR pointer, which the handler
// casts to this type once it knows the code.
struct NMTREEVIEWA {
  NMHDR hdr;
  UINT action;
  TVITEMA itemOld;
  TVITEMA itemNew;
  POINT ptDrag;
};
using LPNMTREEVIEWA = NMTREEVIEWA*;
using NMTREEVIEW = NMTREEVIEWA;
using LPNMTREEVIEW = NMTREEVIEWA*;
using NM_TREEVIEW = NMTREEVIEWA;

struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

// ---- Extended combo box ----
inline constexpr UINT CBEM_INSERTITEMA = WM_USER + 1;
// Numbers based on WM_USER have a meaning only for the window class that defines them, so send
// these to an extended combo box alone.
inline constexpr UINT CBEM_SETIMAGELIST = WM_USER + 2;
inline constexpr UINT CBEM_GETIMAGELIST = WM_USER + 3;
inline constexpr UINT CBEM_GETITEMA = WM_USER + 4;
inline constexpr UINT CBEM_SETITEMA = WM_USER + 5;
// Shares the plain combo box's message, hence the result CComboBoxEx::DeleteItem passes on: the
// entries left, or CB_ERR.
inline constexpr UINT CBEM_DELETEITEM = CB_DELETESTRING;
inline constexpr UINT CBEM_GETCOMBOCONTROL = WM_USER + 6;
inline constexpr UINT CBEM_GETEDITCONTROL = WM_USER + 7;
inline constexpr UINT CBEM_SETEXSTYLE = WM_USER + 8;
inline constexpr UINT CBEM_GETEXSTYLE = WM_USER + 9;
inline constexpr UINT CBEM_GETEXTENDEDSTYLE = WM_USER + 9;
inline constexpr UINT CBEM_HASEDITCHANGED = WM_USER + 10;
inline constexpr UINT CBEM_SETEXTENDEDSTYLE = WM_USER + 14;
inline constexpr UINT CBEM_INSERTITEM = CBEM_INSERTITEMA;
inline constexpr UINT CBEM_GETITEM = CBEM_GETITEMA;
inline constexpr UINT CBEM_SETITEM = CBEM_SETITEMA;

// These bits differ from the TVIF_ ones and must not be mixed with them: 0x04 is the selected
// image here but lParam in a tree item, and 0x20 is the reverse.
inline constexpr UINT CBEIF_TEXT = 0x00000001;
inline constexpr UINT CBEIF_IMAGE = 0x00000002;
inline constexpr UINT CBEIF_SELECTEDIMAGE = 0x00000004;
inline constexpr UINT CBEIF_OVERLAY = 0x00000008;
inline constexpr UINT CBEIF_INDENT = 0x00000010;
inline constexpr UINT CBEIF_LPARAM = 0x00000020;
inline constexpr UINT CBEIF_DI_SETITEM = 0x10000000;

struct COMBOBOXEXITEMA {
  UINT mask;
  // The entry is addressed by its position, not by a handle as in the tree, so inserting or
  // deleting an earlier entry shifts it.
  INT_PTR iItem;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int iOverlay;
  int iIndent;
  LPARAM lParam;
};
using PCOMBOBOXEXITEMA = COMBOBOXEXITEMA*;
using PCCOMBOBOXEXITEMA = const COMBOBOXEXITEMA*;
using COMBOBOXEXITEM = COMBOBOXEXITEMA;
using PCOMBOBOXEXITEM = COMBOBOXEXITEMA*;
using PCCOMBOBOXEXITEM = const COMBOBOXEXITEMA*;

#endif  // TTFREFIT_PLATFORM_INCLUDE_COMMCTRL_API_WIN32_COMMCTRL_H_
