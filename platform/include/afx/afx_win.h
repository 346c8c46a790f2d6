// The class-library subset the dialog programs are written against (MFC 4.2 names): the
// application object, windows with message maps, modal dialogs with dialog data exchange,
// menus, device contexts and the wait cursor. The control classes are in afx_controls.h,
// included at the end.
//
// Message maps are tables of entries built by the usual macros; each entry holds a small
// function that calls the member handler with the message's arguments unpacked, so handlers
// keep their class-library signatures (void OnSysCommand(UINT, LPARAM), HCURSOR
// OnQueryDragIcon(), void OnSelChanged(NMHDR*, LRESULT*), ...). Handlers are named without
// their class, as in ON_BN_CLICKED(IDC_BROWSE, OnBrowse), or with a base class, as in
// ON_COMMAND(ID_HELP, CWinApp::OnHelp).
//
// One header, as the class library's own: programs include "afx_win.h" and expect all of these
// classes from it.
#ifndef TTFREFIT_PLATFORM_INCLUDE_AFX_AFX_WIN_H_
#define TTFREFIT_PLATFORM_INCLUDE_AFX_AFX_WIN_H_

#include "afx_string.h"
#include "win32_system.h"
#include "win32_user.h"

#define afx_msg
#define AFXAPI
#ifndef PASCAL
#define PASCAL
#endif
#define AFX_DATA
#define DECLARE_DYNAMIC(class_name)
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)
#define DECLARE_DYNCREATE(class_name)
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)
// Release-build checks: ASSERT and TRACE vanish, VERIFY still evaluates its argument.
#define ASSERT(f) ((void)sizeof(!(f)))
#define ASSERT_VALID(p) ((void)0)
#define VERIFY(f) ((void)(f))
#define TRACE(...) ((void)0)
#ifndef _T
#define _T(x) x
#endif
#ifndef TEXT
#define TEXT(x) x
#endif

using TCHAR = char;
using LPTSTR = char*;
using LPCTSTR = const char*;

// Standard command ids of the class library.
inline constexpr UINT ID_HELP = 0xE146;
inline constexpr UINT ID_HELP_INDEX = 0xE142;
inline constexpr UINT ID_HELP_FINDER = 0xE143;
inline constexpr UINT ID_CONTEXT_HELP = 0xE145;
inline constexpr UINT ID_DEFAULT_HELP = 0xE147;
inline constexpr int CN_COMMAND = 0;

class CCmdTarget;
class CWnd;
class CDC;
class CMenu;
class CFont;
class CDataExchange;

namespace refit::afx {

enum class EntryKind : unsigned char {
  kEnd,
  kMessage,         // a window message
  kCommand,         // WM_COMMAND with a notification code and an id range
  kNotify,          // WM_NOTIFY with a code and an id range
  kReflectCommand,  // WM_COMMAND reflected back to the control that sent it
  kReflectNotify,   // WM_NOTIFY reflected back to the control that sent it
};

struct MessageArgs {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  UINT id = 0;             // command or notification source id
  NMHDR* nmhdr = nullptr;  // WM_NOTIFY
  LRESULT* notify_result = nullptr;
};

// TRUE when the handler took the message.
using MessageHandler = BOOL (*)(CCmdTarget* target, MessageArgs& args);

struct MessageMapEntry {
  EntryKind kind;
  UINT message;  // kMessage: the message; kCommand/kNotify/kReflect*: the notification code
  UINT first_id;
  UINT last_id;
  UINT reserved;
  MessageHandler handler;
};

struct MessageMap {
  const MessageMap* (*base)();
  const MessageMapEntry* entries;
};

// The first entry of `kind` for `message` (or code) and `id` in the class's map or its bases'.
const MessageMapEntry* FindEntry(const MessageMap* map, EntryKind kind, UINT message, UINT id);

// The program entry of a dialog program (main() calls it): picks the presentation, opens the
// action script and the transcript, sends standard output away, runs the application object's
// InitInstance and returns the exit status (see docs/platform.md).
int RunProgram(int argc, char** argv);

// A programming error in the dialog program (a template or control that DDX names is missing):
// writes the message to standard error, gives the screen back and ends with exit status 4.
[[noreturn]] void ProgramError(std::string_view message);

}  // namespace refit::afx

// ---- Message map macros ----

#define DECLARE_MESSAGE_MAP()                                 \
 protected:                                                   \
  static const ::refit::afx::MessageMap* GetThisMessageMap(); \
  const ::refit::afx::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                      \
  const ::refit::afx::MessageMap* theClass::GetMessageMap() const { \
    return GetThisMessageMap();                                     \
  }                                                                 \
  const ::refit::afx::MessageMap* theClass::GetThisMessageMap() {   \
    using ThisClass [[maybe_unused]] = theClass;                    \
    using TheBaseClass = baseClass;                                 \
    static const ::refit::afx::MessageMapEntry refit_entries[] = {
#define END_MESSAGE_MAP()                                                              \
  { ::refit::afx::EntryKind::kEnd, 0, 0, 0, 0, nullptr }                               \
  }                                                                                    \
  ;                                                                                    \
  static const ::refit::afx::MessageMap refit_map = {&TheBaseClass::GetThisMessageMap, \
                                                     refit_entries};                   \
  return &refit_map;                                                                   \
  }

// One entry whose handler runs `body` with `self` (the object) and `a` (MessageArgs&).
#define REFIT_AFX_ENTRY(refit_kind, refit_msg, refit_first, refit_last, ...) \
  {::refit::afx::EntryKind::refit_kind,                                      \
   static_cast<UINT>(refit_msg),                                             \
   static_cast<UINT>(refit_first),                                           \
   static_cast<UINT>(refit_last),                                            \
   0,                                                                        \
   [](CCmdTarget* refit_target, ::refit::afx::MessageArgs& a) -> BOOL {      \
     ThisClass* self = static_cast<ThisClass*>(refit_target);                \
     (void)a;                                                                \
     __VA_ARGS__;                                                            \
   }},

#define REFIT_AFX_MSG(refit_msg, ...) \
  REFIT_AFX_ENTRY(kMessage, refit_msg, 0, 0, __VA_ARGS__; return TRUE)

#define ON_WM_CREATE() \
  REFIT_AFX_MSG(WM_CREATE, a.result = self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(a.lParam)))
#define ON_WM_DESTROY() REFIT_AFX_MSG(WM_DESTROY, self->OnDestroy())
#define ON_WM_NCDESTROY() REFIT_AFX_MSG(WM_NCDESTROY, self->OnNcDestroy())
#define ON_WM_CLOSE() REFIT_AFX_MSG(WM_CLOSE, self->OnClose())
#define ON_WM_PAINT() REFIT_AFX_MSG(WM_PAINT, self->OnPaint())
#define ON_WM_ERASEBKGND()     \
  REFIT_AFX_MSG(WM_ERASEBKGND, \
                a.result = self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(a.wParam))))
#define ON_WM_ICONERASEBKGND()     \
  REFIT_AFX_MSG(WM_ICONERASEBKGND, \
                self->OnIconEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(a.wParam))))
#define ON_WM_SYSCOMMAND() \
  REFIT_AFX_MSG(WM_SYSCOMMAND, self->OnSysCommand(static_cast<UINT>(a.wParam), a.lParam))
#define ON_WM_QUERYDRAGICON() \
  REFIT_AFX_MSG(WM_QUERYDRAGICON, a.result = reinterpret_cast<LRESULT>(self->OnQueryDragIcon()))
#define ON_WM_SETFOCUS() \
  REFIT_AFX_MSG(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(a.wParam))))
#define ON_WM_KILLFOCUS() \
  REFIT_AFX_MSG(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(a.wParam))))
#define ON_WM_SIZE()     \
  REFIT_AFX_MSG(WM_SIZE, \
                self->OnSize(static_cast<UINT>(a.wParam), LOWORD(a.lParam), HIWORD(a.lParam)))
#define ON_WM_SHOWWINDOW()     \
  REFIT_AFX_MSG(WM_SHOWWINDOW, \
                self->OnShowWindow(static_cast<BOOL>(a.wParam), static_cast<UINT>(a.lParam)))
#define ON_WM_ENABLE() REFIT_AFX_MSG(WM_ENABLE, self->OnEnable(static_cast<BOOL>(a.wParam)))
#define ON_WM_GETDLGCODE() REFIT_AFX_MSG(WM_GETDLGCODE, a.result = self->OnGetDlgCode())
#define REFIT_AFX_MOUSE(msg, fn)                           \
  REFIT_AFX_MSG(msg, self->fn(static_cast<UINT>(a.wParam), \
                              CPoint(GET_X_LPARAM(a.lParam), GET_Y_LPARAM(a.lParam))))
#define ON_WM_LBUTTONDOWN() REFIT_AFX_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() REFIT_AFX_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() REFIT_AFX_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() REFIT_AFX_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_MOUSEMOVE() REFIT_AFX_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define REFIT_AFX_KEY(msg, fn) \
  REFIT_AFX_MSG(msg, self->fn(static_cast<UINT>(a.wParam), LOWORD(a.lParam), HIWORD(a.lParam)))
#define ON_WM_KEYDOWN() REFIT_AFX_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() REFIT_AFX_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() REFIT_AFX_KEY(WM_CHAR, OnChar)

#define ON_MESSAGE(message, memberFxn) \
  REFIT_AFX_MSG(message, a.result = self->memberFxn(a.wParam, a.lParam))

#define ON_COMMAND(nID, memberFxn) \
  REFIT_AFX_ENTRY(kCommand, CN_COMMAND, nID, nID, self->memberFxn(); return TRUE)
#define ON_COMMAND_RANGE(nID, nIDLast, memberFxn) \
  REFIT_AFX_ENTRY(kCommand, CN_COMMAND, nID, nIDLast, self->memberFxn(a.id); return TRUE)
#define ON_CONTROL(wNotifyCode, nID, memberFxn) \
  REFIT_AFX_ENTRY(kCommand, wNotifyCode, nID, nID, self->memberFxn(); return TRUE)
#define ON_CONTROL_RANGE(wNotifyCode, nID, nIDLast, memberFxn) \
  REFIT_AFX_ENTRY(kCommand, wNotifyCode, nID, nIDLast, self->memberFxn(a.id); return TRUE)
#define ON_BN_CLICKED(nID, memberFxn) ON_CONTROL(BN_CLICKED, nID, memberFxn)
#define ON_BN_DOUBLECLICKED(nID, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, nID, memberFxn)
#define ON_BN_SETFOCUS(nID, memberFxn) ON_CONTROL(BN_SETFOCUS, nID, memberFxn)
#define ON_BN_KILLFOCUS(nID, memberFxn) ON_CONTROL(BN_KILLFOCUS, nID, memberFxn)
#define ON_STN_CLICKED(nID, memberFxn) ON_CONTROL(STN_CLICKED, nID, memberFxn)
#define ON_LBN_SELCHANGE(nID, memberFxn) ON_CONTROL(LBN_SELCHANGE, nID, memberFxn)
#define ON_LBN_DBLCLK(nID, memberFxn) ON_CONTROL(LBN_DBLCLK, nID, memberFxn)
#define ON_LBN_SETFOCUS(nID, memberFxn) ON_CONTROL(LBN_SETFOCUS, nID, memberFxn)
#define ON_LBN_KILLFOCUS(nID, memberFxn) ON_CONTROL(LBN_KILLFOCUS, nID, memberFxn)
#define ON_CBN_SELCHANGE(nID, memberFxn) ON_CONTROL(CBN_SELCHANGE, nID, memberFxn)
#define ON_CBN_DBLCLK(nID, memberFxn) ON_CONTROL(CBN_DBLCLK, nID, memberFxn)
#define ON_CBN_DROPDOWN(nID, memberFxn) ON_CONTROL(CBN_DROPDOWN, nID, memberFxn)
#define ON_CBN_CLOSEUP(nID, memberFxn) ON_CONTROL(CBN_CLOSEUP, nID, memberFxn)
#define ON_CBN_SELENDOK(nID, memberFxn) ON_CONTROL(CBN_SELENDOK, nID, memberFxn)
#define ON_CBN_EDITCHANGE(nID, memberFxn) ON_CONTROL(CBN_EDITCHANGE, nID, memberFxn)
#define ON_EN_CHANGE(nID, memberFxn) ON_CONTROL(EN_CHANGE, nID, memberFxn)
#define ON_EN_UPDATE(nID, memberFxn) ON_CONTROL(EN_UPDATE, nID, memberFxn)
#define ON_EN_SETFOCUS(nID, memberFxn) ON_CONTROL(EN_SETFOCUS, nID, memberFxn)
#define ON_EN_KILLFOCUS(nID, memberFxn) ON_CONTROL(EN_KILLFOCUS, nID, memberFxn)

#define ON_NOTIFY(wNotifyCode, nID, memberFxn)                                               \
  REFIT_AFX_ENTRY(kNotify, wNotifyCode, nID, nID, self->memberFxn(a.nmhdr, a.notify_result); \
                  return TRUE)
#define ON_NOTIFY_RANGE(wNotifyCode, nID, nIDLast, memberFxn)      \
  REFIT_AFX_ENTRY(kNotify, wNotifyCode, nID, nIDLast,              \
                  self->memberFxn(a.id, a.nmhdr, a.notify_result); \
                  return TRUE)
// Reflected notifications are handled by the control's own class; the parent does not see
// them. The _EX forms return BOOL: FALSE passes the notification on to the parent as well.
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                               \
  REFIT_AFX_ENTRY(kReflectNotify, wNotifyCode, 0, 0, self->memberFxn(a.nmhdr, a.notify_result); \
                  return TRUE)
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn) \
  REFIT_AFX_ENTRY(kReflectNotify, wNotifyCode, 0, 0, \
                  return self->memberFxn(a.nmhdr, a.notify_result))
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
  REFIT_AFX_ENTRY(kReflectCommand, wNotifyCode, 0, 0, self->memberFxn(); return TRUE)
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn) \
  REFIT_AFX_ENTRY(kReflectCommand, wNotifyCode, 0, 0, return self->memberFxn())

// ---- Simple value types ----

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int x, int y) : SIZE{x, y} {}
  CSize(SIZE s) : SIZE(s) {}
  friend bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
};

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x, int y) : POINT{x, y} {}
  CPoint(POINT p) : POINT(p) {}
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  CRect(LPCRECT r) : RECT(*r) {}
  CRect(POINT top_left, SIZE size)
      : RECT{top_left.x, top_left.y, top_left.x + size.cx, top_left.y + size.cy} {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  BOOL IsRectEmpty() const { return (left >= right || top >= bottom) ? TRUE : FALSE; }
  BOOL IsRectNull() const { return (left == 0 && right == 0 && top == 0 && bottom == 0); }
  BOOL PtInRect(POINT p) const {
    return (p.x >= left && p.x < right && p.y >= top && p.y < bottom) ? TRUE : FALSE;
  }
  void SetRect(int l, int t, int r, int b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void OffsetRect(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void InflateRect(int dx, int dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
  }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  friend bool operator==(const CRect& a, const CRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
};

// ---- Objects and command targets ----

class CObject {
 public:
  virtual ~CObject() = default;

 protected:
  CObject() = default;
};

class CCmdTarget : public CObject {
 public:
  CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Runs the handler of command `nID` with notification `nCode` from this object's map.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

 protected:
  static const ::refit::afx::MessageMap* GetThisMessageMap();
  virtual const ::refit::afx::MessageMap* GetMessageMap() const;
};

// ---- Menus, fonts, device contexts ----

class CMenu : public CObject {
 public:
  CMenu() = default;
  ~CMenu() override;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // A wrapper for a menu handle that stays valid while the menu exists; it never destroys it.
  static CMenu* FromHandle(HMENU hMenu);
  BOOL Attach(HMENU hMenu);
  HMENU Detach();
  HMENU GetSafeHmenu() const { return m_hMenu; }
  operator HMENU() const { return m_hMenu; }

  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL DestroyMenu();
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
  BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0,
                  LPCSTR lpszNewItem = nullptr);
  BOOL DeleteMenu(UINT nPosition, UINT nFlags);
  BOOL RemoveMenu(UINT nPosition, UINT nFlags);
  UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
  UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
  UINT GetMenuItemCount() const;
  UINT GetMenuItemID(int nPos) const;
  UINT GetMenuState(UINT nID, UINT nFlags) const;
  int GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const;
  int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
  CMenu* GetSubMenu(int nPos) const;

  HMENU m_hMenu = nullptr;
};

class CGdiObject : public CObject {
 public:
  HGDIOBJ m_hObject = nullptr;
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }
};

class CFont : public CGdiObject {
 public:
  static CFont* FromHandle(HFONT hFont);
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CDC : public CObject {
 public:
  CDC() = default;
  ~CDC() override = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  static CDC* FromHandle(HDC hDC);
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  BOOL Attach(HDC hDC);
  HDC Detach();

  BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
  BOOL DrawIcon(POINT point, HICON hIcon) { return ::DrawIcon(m_hDC, point.x, point.y, hIcon); }
  void FillSolidRect(LPCRECT lpRect, COLORREF clr);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
  CFont* SelectObject(CFont* pFont);
  int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
  COLORREF SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
  COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
  int DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    return ::DrawTextA(m_hDC, lpszString, nCount, lpRect, nFormat);
  }
  int DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
    return ::DrawTextA(m_hDC, str, str.GetLength(), lpRect, nFormat);
  }
  int DrawTextEx(LPSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat,
                 LPDRAWTEXTPARAMS lpDTParams) {
    return ::DrawTextExA(m_hDC, lpszString, nCount, lpRect, nFormat, lpDTParams);
  }
  BOOL TextOut(int x, int y, LPCSTR lpszString, int nCount) {
    return ::TextOutA(m_hDC, x, y, lpszString, nCount);
  }
  BOOL TextOut(int x, int y, const CString& str) {
    return ::TextOutA(m_hDC, x, y, str, str.GetLength());
  }
  CSize GetTextExtent(LPCSTR lpszString, int nCount) const;
  CSize GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }

  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;
};

// The device context of one WM_PAINT: BeginPaint in the constructor, EndPaint in the
// destructor.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;

  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd = nullptr;
};

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* pWnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd = nullptr;
};

// ---- Windows ----

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The object attached to a window, or a wrapper that lives until the window is destroyed.
  static CWnd* FromHandle(HWND hWnd);
  static CWnd* FromHandlePermanent(HWND hWnd);
  BOOL Attach(HWND hWndNew);
  HWND Detach();
  // Routes the window's messages through this object's message map (the old window procedure
  // handles what the map does not).
  BOOL SubclassWindow(HWND hWnd);
  BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
  HWND UnsubclassWindow();

  virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID, void* pContext = nullptr);
  virtual BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                        const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
  virtual BOOL DestroyWindow();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
  }
  LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
  }

  void SetWindowText(LPCSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString); }
  int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
  }
  void GetWindowText(CString& rString) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
  void SetDlgItemText(int nID, LPCSTR lpszString) { ::SetDlgItemTextA(m_hWnd, nID, lpszString); }
  int GetDlgItemText(int nID, CString& rString) const;
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  CWnd* GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* GetTopLevelParent() const;
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  BOOL IsChild(const CWnd* pWnd) const { return pWnd ? ::IsChild(m_hWnd, pWnd->m_hWnd) : FALSE; }
  void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
  void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
  }
  void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
    ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                 lpRect->bottom - lpRect->top, bRepaint);
  }
  void ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
  void ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
  void CenterWindow(CWnd* pAlternateOwner = nullptr);

  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }

  void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
  void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) {
    ::InvalidateRect(m_hWnd, lpRect, bErase);
  }
  void ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  void SetRedraw(BOOL bRedraw = TRUE) { ::SendMessageA(m_hWnd, WM_SETREDRAW, bRedraw, 0); }
  BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, void* prgnUpdate = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, lpRectUpdate, static_cast<HRGN>(prgnUpdate), flags);
  }

  CFont* GetFont() const;
  void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  HICON GetIcon(BOOL bBigIcon) const;
  CMenu* GetSystemMenu(BOOL bRevert) const;

  int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);

  void CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
  UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
  void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
  }
  // The first checked button with an id in the range, or 0.
  int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton);

  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  // The message being handled, passed on to the default processing.
  LRESULT Default();

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual void DoDataExchange(CDataExchange* pDX);

  // Default handlers: each passes the message to the default processing.
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnDestroy();
  afx_msg void OnNcDestroy();
  afx_msg void OnClose();
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnIconEraseBkgnd(CDC* pDC);
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  afx_msg void OnEnable(BOOL bEnable);
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);

  // The window procedure of windows attached to class-library objects.
  static LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Our own: attaches this object to a window that is being created, before its first
  // message (used by DoModal and CreateEx).
  void AttachWindowAtCreation(HWND hWnd);

 protected:
  virtual void PreSubclassWindow();
  virtual void PostNcDestroy();
  WNDPROC* GetSuperWndProcAddr() { return &m_pfnSuper; }

  WNDPROC m_pfnSuper = nullptr;

  DECLARE_MESSAGE_MAP()
};

// ---- Dialogs ----

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

  // The control `nIDC` of the dialog; a missing control is a programming error.
  HWND PrepareCtrl(int nIDC);
  HWND PrepareEditCtrl(int nIDC) { return PrepareCtrl(nIDC); }
  // Marks the exchange as failed (a value did not validate); UpdateData returns FALSE.
  void Fail();

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  BOOL m_bFailed = FALSE;
  HWND m_hWndLastControl = nullptr;
};

// Attaches `rControl` to control `nIDC` of the dialog the first time (SubclassDlgItem).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The index of the checked button in the group that starts at nIDC (-1 when none).
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);

class CDialog : public CWnd {
 public:
  CDialog();
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Shows the dialog modally over its owner (the given parent, else the application's main
  // window) and returns the value given to EndDialog when the user is done; -1 when the
  // template is missing or cannot be created.
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int nResult);

  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* pWndCtrl);
  void SetDefID(UINT nID) { ::SendMessageA(m_hWnd, DM_SETDEFID, nID, 0); }
  DWORD GetDefID() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }
  void MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }

  UINT m_nIDHelp = 0;
  LPCSTR m_lpszTemplateName = nullptr;
  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()
};

// ---- The application ----

class CWinThread : public CCmdTarget {
 public:
  CWnd* m_pMainWnd = nullptr;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  virtual int Run();
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }
};

class CWinApp : public CWinThread {
 public:
  // The one application object registers itself here; without a name the executable's file
  // name without extension becomes the application name when the program starts.
  explicit CWinApp(LPCSTR lpszAppName = nullptr);
  ~CWinApp() override;

  HICON LoadIcon(LPCSTR lpszResourceName) const;
  HICON LoadIcon(UINT nIDResource) const;
  HICON LoadStandardIcon(LPCSTR lpszIconName) const;
  HCURSOR LoadCursor(UINT nIDResource) const;
  HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const;

  // Three-dimensional control drawing: the grid draws one way; both succeed.
  BOOL Enable3dControls();
  BOOL Enable3dControlsStatic();

  // Help has no viewer on this system: the command is taken and nothing is shown.
  afx_msg void OnHelp();

  // nCode 1 shows the wait cursor, -1 takes one showing back, 0 shows it again if it is due.
  virtual void DoWaitCursor(int nCode);

  BOOL InitInstance() override;
  int ExitInstance() override;
  int Run() override;

  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_pszExeName = nullptr;
  LPCSTR m_pszHelpFilePath = nullptr;
  LPCSTR m_pszProfileName = nullptr;
  LPCSTR m_pszRegistryKey = nullptr;
  HINSTANCE m_hInstance = nullptr;
  int m_nWaitCursorCount = 0;

  DECLARE_MESSAGE_MAP()

 public:
  // Our own: sets the names from the executable's path (called by the program entry).
  void SetNamesFromExecutable(const char* argv0);

 private:
  CString app_name_;
  CString exe_name_;
};

class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
LPCSTR AfxGetAppName();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxEnableControlContainer();
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));

#include "afx_controls.h"

#endif  // TTFREFIT_PLATFORM_INCLUDE_AFX_AFX_WIN_H_
