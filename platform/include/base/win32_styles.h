// Window, dialog and control style constants with their public Win32 values, and the
// predefined control class atoms of dialog templates.
//
// Every constant is listed once in REFIT_WIN32_STYLE_LIST; the list defines the constants and
// also the name -> value table that the resource compiler uses to read style expressions
// (`LookupStyleName`). An entry may be written in terms of entries above it.
#ifndef TTFREFIT_PLATFORM_INCLUDE_BASE_WIN32_STYLES_H_
#define TTFREFIT_PLATFORM_INCLUDE_BASE_WIN32_STYLES_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "win32_types.h"

// X(name, value)
#define REFIT_WIN32_STYLE_LIST(X)                                                              \
  /* Window styles. */                                                                         \
  X(WS_OVERLAPPED, 0x00000000)                                                                 \
  X(WS_POPUP, 0x80000000)                                                                      \
  X(WS_CHILD, 0x40000000)                                                                      \
  X(WS_MINIMIZE, 0x20000000)                                                                   \
  X(WS_VISIBLE, 0x10000000)                                                                    \
  X(WS_DISABLED, 0x08000000)                                                                   \
  X(WS_CLIPSIBLINGS, 0x04000000)                                                               \
  X(WS_CLIPCHILDREN, 0x02000000)                                                               \
  X(WS_MAXIMIZE, 0x01000000)                                                                   \
  X(WS_CAPTION, 0x00C00000)                                                                    \
  X(WS_BORDER, 0x00800000)                                                                     \
  X(WS_DLGFRAME, 0x00400000)                                                                   \
  X(WS_VSCROLL, 0x00200000)                                                                    \
  X(WS_HSCROLL, 0x00100000)                                                                    \
  X(WS_SYSMENU, 0x00080000)                                                                    \
  X(WS_THICKFRAME, 0x00040000)                                                                 \
  X(WS_GROUP, 0x00020000)                                                                      \
  X(WS_TABSTOP, 0x00010000)                                                                    \
  X(WS_MINIMIZEBOX, 0x00020000)                                                                \
  X(WS_MAXIMIZEBOX, 0x00010000)                                                                \
  X(WS_TILED, WS_OVERLAPPED)                                                                   \
  X(WS_ICONIC, WS_MINIMIZE)                                                                    \
  X(WS_SIZEBOX, WS_THICKFRAME)                                                                 \
  X(WS_CHILDWINDOW, WS_CHILD)                                                                  \
  X(WS_OVERLAPPEDWINDOW,                                                                       \
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX) \
  X(WS_TILEDWINDOW, WS_OVERLAPPEDWINDOW)                                                       \
  X(WS_POPUPWINDOW, WS_POPUP | WS_BORDER | WS_SYSMENU)                                         \
  /* Extended window styles. */                                                                \
  X(WS_EX_DLGMODALFRAME, 0x00000001)                                                           \
  X(WS_EX_NOPARENTNOTIFY, 0x00000004)                                                          \
  X(WS_EX_TOPMOST, 0x00000008)                                                                 \
  X(WS_EX_ACCEPTFILES, 0x00000010)                                                             \
  X(WS_EX_TRANSPARENT, 0x00000020)                                                             \
  X(WS_EX_MDICHILD, 0x00000040)                                                                \
  X(WS_EX_TOOLWINDOW, 0x00000080)                                                              \
  X(WS_EX_WINDOWEDGE, 0x00000100)                                                              \
  X(WS_EX_CLIENTEDGE, 0x00000200)                                                              \
  X(WS_EX_CONTEXTHELP, 0x00000400)                                                             \
  X(WS_EX_RIGHT, 0x00001000)                                                                   \
  X(WS_EX_LEFT, 0x00000000)                                                                    \
  X(WS_EX_RTLREADING, 0x00002000)                                                              \
  X(WS_EX_LTRREADING, 0x00000000)                                                              \
  X(WS_EX_LEFTSCROLLBAR, 0x00004000)                                                           \
  X(WS_EX_RIGHTSCROLLBAR, 0x00000000)                                                          \
  X(WS_EX_CONTROLPARENT, 0x00010000)                                                           \
  X(WS_EX_STATICEDGE, 0x00020000)                                                              \
  X(WS_EX_APPWINDOW, 0x00040000)                                                               \
  X(WS_EX_LAYERED, 0x00080000)                                                                 \
  X(WS_EX_NOINHERITLAYOUT, 0x00100000)                                                         \
  X(WS_EX_LAYOUTRTL, 0x00400000)                                                               \
  X(WS_EX_COMPOSITED, 0x02000000)                                                              \
  X(WS_EX_NOACTIVATE, 0x08000000)                                                              \
  X(WS_EX_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)                               \
  X(WS_EX_PALETTEWINDOW, WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)                  \
  /* Dialog styles. */                                                                         \
  X(DS_ABSALIGN, 0x0001)                                                                       \
  X(DS_SYSMODAL, 0x0002)                                                                       \
  X(DS_3DLOOK, 0x0004)                                                                         \
  X(DS_FIXEDSYS, 0x0008)                                                                       \
  X(DS_NOFAILCREATE, 0x0010)                                                                   \
  X(DS_LOCALEDIT, 0x0020)                                                                      \
  X(DS_SETFONT, 0x0040)                                                                        \
  X(DS_MODALFRAME, 0x0080)                                                                     \
  X(DS_NOIDLEMSG, 0x0100)                                                                      \
  X(DS_SETFOREGROUND, 0x0200)                                                                  \
  X(DS_CONTROL, 0x0400)                                                                        \
  X(DS_CENTER, 0x0800)                                                                         \
  X(DS_CENTERMOUSE, 0x1000)                                                                    \
  X(DS_CONTEXTHELP, 0x2000)                                                                    \
  X(DS_SHELLFONT, DS_SETFONT | DS_FIXEDSYS)                                                    \
  /* Button styles. */                                                                         \
  X(BS_PUSHBUTTON, 0x0000)                                                                     \
  X(BS_DEFPUSHBUTTON, 0x0001)                                                                  \
  X(BS_CHECKBOX, 0x0002)                                                                       \
  X(BS_AUTOCHECKBOX, 0x0003)                                                                   \
  X(BS_RADIOBUTTON, 0x0004)                                                                    \
  X(BS_3STATE, 0x0005)                                                                         \
  X(BS_AUTO3STATE, 0x0006)                                                                     \
  X(BS_GROUPBOX, 0x0007)                                                                       \
  X(BS_USERBUTTON, 0x0008)                                                                     \
  X(BS_AUTORADIOBUTTON, 0x0009)                                                                \
  X(BS_PUSHBOX, 0x000A)                                                                        \
  X(BS_OWNERDRAW, 0x000B)                                                                      \
  X(BS_TYPEMASK, 0x000F)                                                                       \
  X(BS_LEFTTEXT, 0x0020)                                                                       \
  X(BS_RIGHTBUTTON, BS_LEFTTEXT)                                                               \
  X(BS_TEXT, 0x0000)                                                                           \
  X(BS_ICON, 0x0040)                                                                           \
  X(BS_BITMAP, 0x0080)                                                                         \
  X(BS_LEFT, 0x0100)                                                                           \
  X(BS_RIGHT, 0x0200)                                                                          \
  X(BS_CENTER, 0x0300)                                                                         \
  X(BS_TOP, 0x0400)                                                                            \
  X(BS_BOTTOM, 0x0800)                                                                         \
  X(BS_VCENTER, 0x0C00)                                                                        \
  X(BS_PUSHLIKE, 0x1000)                                                                       \
  X(BS_MULTILINE, 0x2000)                                                                      \
  X(BS_NOTIFY, 0x4000)                                                                         \
  X(BS_FLAT, 0x8000)                                                                           \
  /* Static control styles. */                                                                 \
  X(SS_LEFT, 0x0000)                                                                           \
  X(SS_CENTER, 0x0001)                                                                         \
  X(SS_RIGHT, 0x0002)                                                                          \
  X(SS_ICON, 0x0003)                                                                           \
  X(SS_BLACKRECT, 0x0004)                                                                      \
  X(SS_GRAYRECT, 0x0005)                                                                       \
  X(SS_WHITERECT, 0x0006)                                                                      \
  X(SS_BLACKFRAME, 0x0007)                                                                     \
  X(SS_GRAYFRAME, 0x0008)                                                                      \
  X(SS_WHITEFRAME, 0x0009)                                                                     \
  X(SS_USERITEM, 0x000A)                                                                       \
  X(SS_SIMPLE, 0x000B)                                                                         \
  X(SS_LEFTNOWORDWRAP, 0x000C)                                                                 \
  X(SS_OWNERDRAW, 0x000D)                                                                      \
  X(SS_BITMAP, 0x000E)                                                                         \
  X(SS_ENHMETAFILE, 0x000F)                                                                    \
  X(SS_ETCHEDHORZ, 0x0010)                                                                     \
  X(SS_ETCHEDVERT, 0x0011)                                                                     \
  X(SS_ETCHEDFRAME, 0x0012)                                                                    \
  X(SS_TYPEMASK, 0x001F)                                                                       \
  X(SS_REALSIZECONTROL, 0x0040)                                                                \
  X(SS_NOPREFIX, 0x0080)                                                                       \
  X(SS_NOTIFY, 0x0100)                                                                         \
  X(SS_CENTERIMAGE, 0x0200)                                                                    \
  X(SS_RIGHTJUST, 0x0400)                                                                      \
  X(SS_REALSIZEIMAGE, 0x0800)                                                                  \
  X(SS_SUNKEN, 0x1000)                                                                         \
  X(SS_EDITCONTROL, 0x2000)                                                                    \
  X(SS_ENDELLIPSIS, 0x4000)                                                                    \
  X(SS_PATHELLIPSIS, 0x8000)                                                                   \
  X(SS_WORDELLIPSIS, 0xC000)                                                                   \
  X(SS_ELLIPSISMASK, 0xC000)                                                                   \
  /* Edit control styles. */                                                                   \
  X(ES_LEFT, 0x0000)                                                                           \
  X(ES_CENTER, 0x0001)                                                                         \
  X(ES_RIGHT, 0x0002)                                                                          \
  X(ES_MULTILINE, 0x0004)                                                                      \
  X(ES_UPPERCASE, 0x0008)                                                                      \
  X(ES_LOWERCASE, 0x0010)                                                                      \
  X(ES_PASSWORD, 0x0020)                                                                       \
  X(ES_AUTOVSCROLL, 0x0040)                                                                    \
  X(ES_AUTOHSCROLL, 0x0080)                                                                    \
  X(ES_NOHIDESEL, 0x0100)                                                                      \
  X(ES_OEMCONVERT, 0x0400)                                                                     \
  X(ES_READONLY, 0x0800)                                                                       \
  X(ES_WANTRETURN, 0x1000)                                                                     \
  X(ES_NUMBER, 0x2000)                                                                         \
  /* List box styles. */                                                                       \
  X(LBS_NOTIFY, 0x0001)                                                                        \
  X(LBS_SORT, 0x0002)                                                                          \
  X(LBS_NOREDRAW, 0x0004)                                                                      \
  X(LBS_MULTIPLESEL, 0x0008)                                                                   \
  X(LBS_OWNERDRAWFIXED, 0x0010)                                                                \
  X(LBS_OWNERDRAWVARIABLE, 0x0020)                                                             \
  X(LBS_HASSTRINGS, 0x0040)                                                                    \
  X(LBS_USETABSTOPS, 0x0080)                                                                   \
  X(LBS_NOINTEGRALHEIGHT, 0x0100)                                                              \
  X(LBS_MULTICOLUMN, 0x0200)                                                                   \
  X(LBS_WANTKEYBOARDINPUT, 0x0400)                                                             \
  X(LBS_EXTENDEDSEL, 0x0800)                                                                   \
  X(LBS_DISABLENOSCROLL, 0x1000)                                                               \
  X(LBS_NODATA, 0x2000)                                                                        \
  X(LBS_NOSEL, 0x4000)                                                                         \
  X(LBS_COMBOBOX, 0x8000)                                                                      \
  X(LBS_STANDARD, LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)                              \
  /* Combo box styles. */                                                                      \
  X(CBS_SIMPLE, 0x0001)                                                                        \
  X(CBS_DROPDOWN, 0x0002)                                                                      \
  X(CBS_DROPDOWNLIST, 0x0003)                                                                  \
  X(CBS_OWNERDRAWFIXED, 0x0010)                                                                \
  X(CBS_OWNERDRAWVARIABLE, 0x0020)                                                             \
  X(CBS_AUTOHSCROLL, 0x0040)                                                                   \
  X(CBS_OEMCONVERT, 0x0080)                                                                    \
  X(CBS_SORT, 0x0100)                                                                          \
  X(CBS_HASSTRINGS, 0x0200)                                                                    \
  X(CBS_NOINTEGRALHEIGHT, 0x0400)                                                              \
  X(CBS_DISABLENOSCROLL, 0x0800)                                                               \
  X(CBS_UPPERCASE, 0x2000)                                                                     \
  X(CBS_LOWERCASE, 0x4000)                                                                     \
  /* Tree view styles. */                                                                      \
  X(TVS_HASBUTTONS, 0x0001)                                                                    \
  X(TVS_HASLINES, 0x0002)                                                                      \
  X(TVS_LINESATROOT, 0x0004)                                                                   \
  X(TVS_EDITLABELS, 0x0008)                                                                    \
  X(TVS_DISABLEDRAGDROP, 0x0010)                                                               \
  X(TVS_SHOWSELALWAYS, 0x0020)                                                                 \
  X(TVS_RTLREADING, 0x0040)                                                                    \
  X(TVS_NOTOOLTIPS, 0x0080)                                                                    \
  X(TVS_CHECKBOXES, 0x0100)                                                                    \
  X(TVS_TRACKSELECT, 0x0200)                                                                   \
  X(TVS_SINGLEEXPAND, 0x0400)                                                                  \
  X(TVS_INFOTIP, 0x0800)                                                                       \
  X(TVS_FULLROWSELECT, 0x1000)                                                                 \
  X(TVS_NOSCROLL, 0x2000)                                                                      \
  X(TVS_NONEVENHEIGHT, 0x4000)                                                                 \
  X(TVS_NOHSCROLL, 0x8000)                                                                     \
  /* Progress bar styles. */                                                                   \
  X(PBS_SMOOTH, 0x0001)                                                                        \
  X(PBS_VERTICAL, 0x0004)                                                                      \
  X(PBS_MARQUEE, 0x0008)                                                                       \
  /* Scroll bar styles. */                                                                     \
  X(SBS_HORZ, 0x0000)                                                                          \
  X(SBS_VERT, 0x0001)                                                                          \
  X(SBS_TOPALIGN, 0x0002)                                                                      \
  X(SBS_LEFTALIGN, 0x0002)                                                                     \
  X(SBS_BOTTOMALIGN, 0x0004)                                                                   \
  X(SBS_RIGHTALIGN, 0x0004)                                                                    \
  X(SBS_SIZEBOXTOPLEFTALIGN, 0x0002)                                                           \
  X(SBS_SIZEBOXBOTTOMRIGHTALIGN, 0x0004)                                                       \
  X(SBS_SIZEBOX, 0x0008)                                                                       \
  X(SBS_SIZEGRIP, 0x0010)

// Turns one list entry into a typed constant. The parentheses around `value` make the cast cover
// the whole expression of a combined entry: WS_POPUPWINDOW becomes static_cast<DWORD>(WS_POPUP |
// WS_BORDER | WS_SYSMENU), which is 0x80000000 | 0x00800000 | 0x00080000 = 0x80880000. The cast
// also gives every constant the same type, whereas the bare literals would differ: 0x80000000 does
// not fit a 32-bit int and is unsigned, while 0x40000000 is an int. `inline` lets several
// translation units include this header and share one definition of each constant.
#define REFIT_DEFINE_STYLE(name, value) inline constexpr DWORD name = static_cast<DWORD>(value);
// Expands to one declaration per entry at global scope, so code in any namespace can use the plain
// Win32 names. No semicolon follows because each expansion ends with its own. The order of the
// list matters here: WS_TILEDWINDOW reads WS_OVERLAPPEDWINDOW (0x00CF0000), and LBS_STANDARD reads
// WS_VSCROLL and WS_BORDER from the window styles to give 0x00A00003, so an entry moved above one
// it uses no longer compiles. A name listed twice fails as a redefinition, and a macro that
// already has one of these names would replace it and break the declaration.
REFIT_WIN32_STYLE_LIST(REFIT_DEFINE_STYLE)
#undef REFIT_DEFINE_STYLE

// Window class names of the predefined and common controls.
inline constexpr const char* WC_BUTTONA = "Button";
// Like the other class names here, a constant pointer to a narrow string literal with static
// storage, so it stays valid for the whole run and must not be freed. It is a variable and not a
// macro, so it cannot be joined to a neighbouring literal, and sizeof gives the size of a pointer,
// not of the text.
inline constexpr const char* WC_EDITA = "Edit";
// Class of the controls that take the SS_ styles. Those cover more than text: the low five bits,
// masked by SS_TYPEMASK, select one kind, such as SS_ICON (0x0003) or SS_ETCHEDHORZ (0x0010), so
// they are compared as a number and not tested bit by bit.
inline constexpr const char* WC_STATICA = "Static";
// Compare a class name read from elsewhere with this one by its characters, not by pointer: equal
// text at another address is a different pointer. Windows itself ignores case when it matches
// class names, so "LISTBOX" names the same class there, while an ordinary string comparison would
// tell the two apart.
inline constexpr const char* WC_LISTBOXA = "ListBox";
// The SBS_ styles of this class reuse values by orientation: SBS_TOPALIGN and SBS_LEFTALIGN are
// both 0x0002, and whether SBS_VERT (0x0001) is set decides which one applies.
inline constexpr const char* WC_SCROLLBARA = "ScrollBar";
// Last of the class names that also have a predefined atom; ClassNameFromAtom returns this one for
// 0x0085.
inline constexpr const char* WC_COMBOBOXA = "ComboBox";
// This class and the two after it belong to the common controls and have no predefined atom.
// ClassNameFromAtom therefore never returns them, and a dialog template has to spell such a class
// out as a string.
inline constexpr const char* PROGRESS_CLASSA = "msctls_progress32";
// The class that takes the TVS_ styles. These fill the low 16 bits up to TVS_NOHSCROLL (0x8000),
// so they combine with the WS_ styles, whose nonzero values start at 0x00010000, without overlap.
inline constexpr const char* WC_TREEVIEWA = "SysTreeView32";
// A separate class from WC_COMBOBOXA, not another spelling of it: the atom 0x0085 stands for
// "ComboBox" only, and the two strings must not be treated as equal by matching just the common
// prefix.
inline constexpr const char* WC_COMBOBOXEXA = "ComboBoxEx32";

namespace refit::platform {

// One row of kStyleNames. It stays a plain aggregate with the name first, because
// REFIT_STYLE_ENTRY fills it by position as {#name, name}; swapping the members or adding a
// constructor with another order would break that expansion. For WS_CHILD the row is {"WS_CHILD",
// 0x40000000}.
struct StyleName {
  // Does not own its text. In the table it views the string literal that #name produces, which
  // lives as long as the program, so copies of a row stay valid. A row built over a temporary
  // string would be left dangling.
  std::string_view name;
  // The finished value of the constant, with combined entries already resolved: the row of
  // WS_OVERLAPPEDWINDOW holds 0x00CF0000. Values are not unique, so the table cannot be read
  // backwards without knowing the context: 0x00020000 is WS_GROUP, WS_MINIMIZEBOX and
  // WS_EX_STATICEDGE, and 0x0001 is BS_DEFPUSHBUTTON, SS_CENTER, ES_CENTER and more.
  DWORD value;
};

// Every constant of REFIT_WIN32_STYLE_LIST by name, in list order.
inline constexpr StyleName kStyleNames[] = {
#define REFIT_STYLE_ENTRY(name, value) {#name, name},
    REFIT_WIN32_STYLE_LIST(REFIT_STYLE_ENTRY)
#undef REFIT_STYLE_ENTRY
};

// The value of a style constant by its exact (case-sensitive) name, as a resource script
// writes it.
constexpr std::optional<DWORD> LookupStyleName(std::string_view name) {
  // A linear scan in list order, so a name near the end or an unknown one costs a pass over nearly
  // the whole table. The order does not affect the result: two entries with the same name would
  // not compile, so the first match is the only one. With a constant argument the lookup can run
  // at compile time, as in a static_assert.
  for (const StyleName& entry : kStyleNames) {
    // Compares length and characters, with no trimming and no prefix match: "WS_EX_TOP" does not
    // find WS_EX_TOPMOST, "ws_child" does not find WS_CHILD, and an empty name matches no entry.
    // The argument must be one bare name. For "WS_CHILD | WS_VISIBLE" the caller has to split the
    // expression, look up each part and combine the values itself: 0x40000000 | 0x10000000 =
    // 0x50000000.
    if (entry.name == name) return entry.value;
  }
  // An unknown name gives no value instead of 0, since 0 is the real value of WS_OVERLAPPED,
  // BS_PUSHBUTTON, SS_LEFT and others. Callers must test whether the optional holds a value, not
  // whether that value is nonzero, or they would reject those styles as unknown.
  return std::nullopt;
}

// Dialog templates name the predefined control classes by atom (an 0xFFFF marker followed by
// one of these values) instead of by string.
inline constexpr WORD kAtomButton = 0x0080;
// The six values run without a gap from 0x0080 to 0x0085 and are part of the binary template
// format, so they cannot be renumbered or reordered. In a template, which is little-endian, an
// edit control's class is stored as the bytes FF FF 81 00: the marker word, then this value.
inline constexpr WORD kAtomEdit = 0x0081;
// The class decides how the low 16 bits of a control's style are read, so it has to be known
// first: 0x0002 is SS_RIGHT for this class, but BS_CHECKBOX for a button, LBS_SORT for a list box
// and CBS_DROPDOWN for a combo box.
inline constexpr WORD kAtomStatic = 0x0082;
// Stands for WC_LISTBOXA. These atoms are WORDs, matching the 16-bit units in which a template
// stores both the marker and the value.
inline constexpr WORD kAtomListBox = 0x0083;
// Stands for WC_SCROLLBARA, the standalone scroll bar control. The scroll bars that a window
// carries on its own edges come from WS_VSCROLL and WS_HSCROLL and involve no class atom.
inline constexpr WORD kAtomScrollBar = 0x0084;
// The highest predefined atom; 0x0086 and above have no case in ClassNameFromAtom and give
// nullptr.
inline constexpr WORD kAtomComboBox = 0x0085;

// The class name that a predefined class atom stands for, or nullptr for any other value.
constexpr const char* ClassNameFromAtom(WORD atom) {
  // Expects the word that follows the 0xFFFF marker, not the marker itself. Each label is a
  // constexpr constant, so two atoms given the same value by mistake would stop the build as
  // duplicate cases. A new atom needs a case here as well as its constant, because nothing else
  // links the two.
  switch (atom) {
    case kAtomButton:
      // The result points to the shared literal behind the WC_ constant, so the caller neither
      // owns nor frees it and may keep the pointer. The other cases return their names the same
      // way.
      return WC_BUTTONA;
    case kAtomEdit:
      return WC_EDITA;
    case kAtomStatic:
      // For example, the template words 0xFFFF, 0x0082 describe a static control: the caller
      // passes 0x0082 and receives "Static", the same text that a template naming the class by
      // string could contain.
      return WC_STATICA;
    case kAtomListBox:
      return WC_LISTBOXA;
    case kAtomScrollBar:
      return WC_SCROLLBARA;
    case kAtomComboBox:
      return WC_COMBOBOXA;
    // Takes in everything outside 0x0080 to 0x0085, including 0, the 0xFFFF marker and atoms that
    // a program registered for its own classes; those are not looked up here.
    default:
      // Callers must check for this before they use the result as text: building a std::string or
      // std::string_view from a null pointer is undefined behavior. An empty string is never
      // returned, so testing for one would not detect an unknown atom.
      return nullptr;
  }
}

}  // namespace refit::platform

#endif  // TTFREFIT_PLATFORM_INCLUDE_BASE_WIN32_STYLES_H_
