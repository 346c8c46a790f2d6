// Command targets and windows of the class library: message-map lookup, the window procedure
// of attached windows, the routing of commands and notifications (a control's notification
// is first offered back to the control's own object, so a control class can handle it
// itself and the parent never sees it), subclassing, and the thin wrappers of CWnd.
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "afx_host.h"
#include "afx_win.h"

namespace refit::afx {

// Connects window handles to CWnd objects and carries messages to their handlers. AfxWndProc finds
// the object of a window, records the message as a frame and calls WindowProc, which tries
// OnWndMsg and falls back to the previous window procedure. OnWndMsg sends commands and
// notifications through OnCommand and OnNotify and looks other messages up here. This search goes
// from the most derived map to its bases and stops at the first match, so a derived class's entry
// hides a base's. Ids are compared only for commands and notifications; other kinds ignore them.
const MessageMapEntry* FindEntry(const MessageMap* map, EntryKind kind, UINT message, UINT id) {
  const bool ranged = kind == EntryKind::kCommand || kind == EntryKind::kNotify;
  for (; map; map = map->base ? map->base() : nullptr) {
    for (const MessageMapEntry* e = map->entries; e && e->kind != EntryKind::kEnd; ++e) {
      if (e->kind != kind || e->message != message) continue;
      if (ranged && (id < e->first_id || id > e->last_id)) continue;
      return e;
    }
  }
  return nullptr;
}

namespace {

// One message in progress, with its original parameters. Handlers may send further messages, so
// frames form a stack.
struct Frame {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// The messages being handled, innermost last, for Default().
std::vector<Frame>& Frames() {
  static auto* frames = new std::vector<Frame>();
  return *frames;
}

// Wrappers for windows that no object is attached to; they live until the window goes.
std::map<HWND, std::unique_ptr<CWnd>>& Temporaries() {
  static auto* temps = new std::map<HWND, std::unique_ptr<CWnd>>();
  return *temps;
}

void ForgetWindow(HWND hwnd) {
  auto& temps = Temporaries();
  auto it = temps.find(hwnd);
  if (it != temps.end()) {
    // The handle is cleared first, so the CWnd destructor finds no window to act on. Pointers that
    // FromHandle gave out for this wrapper are invalid from here on.
    it->second->m_hWnd = nullptr;
    temps.erase(it);
  }
  if (auto* w = host::WindowObject(hwnd)) {
    // A window destroyed without its last messages reaching the object.
    w->m_hWnd = nullptr;
  }
}

void EnsureHook() {
  // The static initialiser runs once, so the hook is added a single time however many CWnd objects
  // are constructed.
  static bool installed = [] {
    host::AddWindowDestroyedHook(&ForgetWindow);
    return true;
  }();
  (void)installed;
}

const MessageMapEntry kNoEntries[] = {{EntryKind::kEnd, 0, 0, 0, 0, nullptr}};

}  // namespace

}  // namespace refit::afx

// ---- CCmdTarget ----

const refit::afx::MessageMap* CCmdTarget::GetThisMessageMap() {
  // The root of every map chain: it has no base, which ends the search in FindEntry.
  static const refit::afx::MessageMap map = {nullptr, refit::afx::kNoEntries};
  return &map;
}

const refit::afx::MessageMap* CCmdTarget::GetMessageMap() const {
  return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void*, void*) {
  // Notification codes are compared as unsigned values, so the int is converted the same way
  // before the search.
  const auto* e = refit::afx::FindEntry(GetMessageMap(), refit::afx::EntryKind::kCommand,
                                        static_cast<UINT>(nCode), nID);
  if (!e) return FALSE;
  refit::afx::MessageArgs a;
  a.message = WM_COMMAND;
  a.id = nID;
  return e->handler(this, a);
}

void CCmdTarget::BeginWaitCursor() {
  if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(1);
}

void CCmdTarget::EndWaitCursor() {
  if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(-1);
}

void CCmdTarget::RestoreWaitCursor() {
  if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(0);
}

// ---- CWnd ----

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() {
  refit::afx::EnsureHook();
}

CWnd::~CWnd() {
  // Only the object registered for the window destroys it. A temporary wrapper is not registered,
  // so deleting one leaves its window alone.
  if (m_hWnd && refit::afx::host::WindowObject(m_hWnd) == this) {
    // The window outlives nothing of this object: messages stop reaching it first.
    HWND h = m_hWnd;
    // Has to come before DestroyWindow: the messages sent during destruction would otherwise reach
    // an object whose derived parts are already gone. It also clears m_hWnd, hence the copy in h.
    UnsubclassWindow();
    ::DestroyWindow(h);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  return refit::afx::host::WindowObject(hWnd);
}

CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!hWnd || !::IsWindow(hWnd)) return nullptr;
  // An attached object takes precedence over a temporary wrapper, even if a wrapper was made for
  // the window earlier.
  if (CWnd* w = FromHandlePermanent(hWnd)) return w;
  auto& temps = refit::afx::Temporaries();
  auto it = temps.find(hWnd);
  if (it != temps.end()) return it->second.get();
  auto temp = std::make_unique<CWnd>();
  // Only the handle is set. The wrapper is not registered with the host and the window procedure
  // stays as it is, so no messages are routed to it.
  temp->m_hWnd = hWnd;
  CWnd* raw = temp.get();
  temps[hWnd] = std::move(temp);
  return raw;
}

BOOL CWnd::Attach(HWND hWndNew) {
  // Keeps the pairing one to one: this object must be free, the window must exist, and no other
  // object may be registered for it.
  if (m_hWnd || !::IsWindow(hWndNew) || FromHandlePermanent(hWndNew)) return FALSE;
  m_hWnd = hWndNew;
  refit::afx::host::SetWindowObject(hWndNew, this);
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  // A temporary wrapper may hold the same handle as the registered object; the comparison keeps
  // its Detach from removing the other's registration. The window procedure is not restored here,
  // UnsubclassWindow does that.
  if (h && FromHandlePermanent(h) == this) refit::afx::host::SetWindowObject(h, nullptr);
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  // Registration comes before the procedure is swapped, so AfxWndProc can find the object from the
  // first message it gets. PreSubclassWindow runs in between, with m_hWnd set and the old
  // procedure still in place.
  if (!Attach(hWnd)) return FALSE;
  PreSubclassWindow();
  WNDPROC old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc)));
  // AfxWndProc must not be stored as its own predecessor, or DefWindowProc would call back into it
  // without end.
  if (old != &CWnd::AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  if (!pParent) return FALSE;
  HWND h = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
  return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  // Done while m_hWnd is still set, since Detach clears it. The window itself lives on with its
  // former procedure.
  if (m_pfnSuper) SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

void CWnd::AttachWindowAtCreation(HWND hWnd) {
  // Runs from the host's creation hook, before the window's first message, so handlers of creation
  // messages already see m_hWnd. Unlike SubclassWindow it neither checks the handle nor calls
  // PreSubclassWindow.
  m_hWnd = hWnd;
  refit::afx::host::SetWindowObject(hWnd, this);
  WNDPROC old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc)));
  if (old != &CWnd::AfxWndProc) m_pfnSuper = old;
}

void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void*) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  if (m_hWnd) return FALSE;
  // The object is attached from inside CreateWindowExA rather than after it, because creation
  // messages are sent before that call returns.
  refit::afx::host::AttachNextWindow([this](HWND h) { AttachWindowAtCreation(h); });
  HWND h = ::CreateWindowExA(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top,
                             pParentWnd ? pParentWnd->m_hWnd : nullptr,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), nullptr, lpParam);
  // Withdraws a request that was not used. If creation failed early, the next unrelated window
  // would otherwise be attached to this object.
  refit::afx::host::AttachNextWindow(nullptr);
  return h ? TRUE : FALSE;
}

BOOL CWnd::DestroyWindow() {
  return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

void CWnd::GetWindowText(CString& rString) const {
  const int length = ::GetWindowTextLengthA(m_hWnd);
  std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
  // The reported length can exceed the real text, so the string is built from the count actually
  // copied. For "Save" the buffer has 5 bytes and n is 4.
  const int n = ::GetWindowTextA(m_hWnd, buffer.data(), length + 1);
  rString = CString(buffer.data(), n);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  // Emptied first, so a missing control gives an empty string and 0 rather than the caller's old
  // text.
  rString.Empty();
  HWND h = ::GetDlgItem(m_hWnd, nID);
  if (!h) return 0;
  FromHandle(h)->GetWindowText(rString);
  return rString.GetLength();
}

CWnd* CWnd::GetTopLevelParent() const {
  return FromHandle(::GetAncestor(m_hWnd, GA_ROOT));
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT) {
  const DWORD old = GetStyle();
  // Removal comes before addition, so a bit named in both ends up set. With old 5, remove 4 and
  // add 2 the result is 3. FALSE means that nothing had to change.
  const DWORD now = (old & ~dwRemove) | dwAdd;
  if (now == old) return FALSE;
  ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(now));
  return TRUE;
}

void CWnd::CenterWindow(CWnd*) {
  // Dialogs are centred on the screen already.
}

CFont* CWnd::GetFont() const {
  // Null when the window reports no font, which is how a window says it uses the system font.
  return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
  ::SendMessageA(m_hWnd, WM_SETFONT,
                 reinterpret_cast<WPARAM>(pFont ? static_cast<HFONT>(*pFont) : nullptr), bRedraw);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return reinterpret_cast<HICON>(::SendMessageA(
      m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
  return reinterpret_cast<HICON>(
      ::SendMessageA(m_hWnd, WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
  return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert));
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
  // Only a null caption is replaced by the application name; an empty one is passed on.
  return ::MessageBoxA(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) {
  // Both ends of the range are included and ids without a control are skipped. 0 means that none
  // is checked.
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
    HWND h = ::GetDlgItem(m_hWnd, id);
    if (h && ::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) return id;
  }
  return 0;
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  // DoDataExchange has no return value; a failure is reported through the flag in the exchange
  // object.
  return dx.m_bFailed ? FALSE : TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::PreTranslateMessage(MSG*) {
  return FALSE;
}

LRESULT CWnd::Default() {
  auto& frames = refit::afx::Frames();
  // Works only for the window whose message is innermost. Called outside a message, or on an
  // object for another window, it does nothing and returns 0.
  if (frames.empty() || frames.back().hwnd != m_hWnd) return 0;
  // Copied, because default processing can send nested messages, which grow the vector and may
  // move its elements.
  const refit::afx::Frame f = frames.back();
  return DefWindowProc(f.message, f.wparam, f.lparam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed control keeps its built-in behaviour this way; a window without a stored
  // predecessor gets the system's default processing.
  if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *pResult = 1;
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_NOTIFY) {
    LRESULT r = 0;
    if (OnNotify(wParam, lParam, &r)) {
      *pResult = r;
      return TRUE;
    }
    return FALSE;
  }
  const auto* e =
      refit::afx::FindEntry(GetMessageMap(), refit::afx::EntryKind::kMessage, message, 0);
  if (!e) return FALSE;
  refit::afx::MessageArgs a;
  a.message = message;
  a.wParam = wParam;
  a.lParam = lParam;
  // A handler that returns FALSE counts as not having handled the message: the result is left
  // alone and WindowProc goes on to default processing.
  if (!e->handler(this, a)) return FALSE;
  *pResult = a.result;
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The low half is the control or menu id, the high half the notification code: 0x030003E9 gives
  // id 1001 and code 0x0300. Menu commands have no control handle and go directly to OnCmdMsg.
  const UINT id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  if (control) {
    CWnd* child = FromHandlePermanent(control);
    // Only registered objects are asked, as a temporary wrapper has no handlers of its own. The
    // test against this avoids offering a window its own command as if it came from a child.
    if (child && child != this && child->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr)) {
      return TRUE;
    }
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header) return FALSE;
  // Preset to 0, so a handler that sets no result answers the control with 0.
  if (pResult) *pResult = 0;
  if (header->hwndFrom) {
    CWnd* child = FromHandlePermanent(header->hwndFrom);
    if (child && child != this && child->OnChildNotify(WM_NOTIFY, wParam, lParam, pResult)) {
      return TRUE;
    }
  }
  // Reached only if the control's object declined. Both the code and the sender's id must match,
  // and one entry can cover a range of ids.
  const auto* e = refit::afx::FindEntry(GetMessageMap(), refit::afx::EntryKind::kNotify,
                                        header->code, static_cast<UINT>(header->idFrom));
  if (!e) return FALSE;
  refit::afx::MessageArgs a;
  a.message = WM_NOTIFY;
  a.wParam = wParam;
  a.lParam = lParam;
  a.id = static_cast<UINT>(header->idFrom);
  a.nmhdr = header;
  a.notify_result = pResult;
  return e->handler(this, a);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Handles a notification in the control's own map, under the reflect kinds. No id is compared,
  // since the map already belongs to the one control; FALSE lets the parent handle it.
  refit::afx::MessageArgs a;
  a.message = message;
  a.wParam = wParam;
  a.lParam = lParam;
  // Stands in when the caller wants no result, so a notification handler can write through
  // notify_result without a null check.
  LRESULT ignored = 0;
  if (message == WM_COMMAND) {
    const auto* e = refit::afx::FindEntry(GetMessageMap(), refit::afx::EntryKind::kReflectCommand,
                                          HIWORD(wParam), 0);
    if (!e) return FALSE;
    a.id = LOWORD(wParam);
    return e->handler(this, a);
  }
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header) return FALSE;
    const auto* e = refit::afx::FindEntry(GetMessageMap(), refit::afx::EntryKind::kReflectNotify,
                                          header->code, 0);
    if (!e) return FALSE;
    a.id = static_cast<UINT>(header->idFrom);
    a.nmhdr = header;
    a.notify_result = pResult ? pResult : &ignored;
    return e->handler(this, a);
  }
  return FALSE;
}

LRESULT CALLBACK CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = FromHandlePermanent(hWnd);
  // A window can still have this procedure after its object was detached; its messages then get
  // default processing.
  if (!wnd) return ::DefWindowProcA(hWnd, message, wParam, lParam);
  auto& frames = refit::afx::Frames();
  // Pushed before and popped after WindowProc, so Default called from a handler finds this very
  // message on top, even after nested ones.
  frames.push_back(refit::afx::Frame{hWnd, message, wParam, lParam});
  LRESULT result = wnd->WindowProc(message, wParam, lParam);
  frames.pop_back();
  // Looked up again because a handler may have detached the object meanwhile; wnd is used further
  // only if it is still registered.
  if (message == WM_NCDESTROY && FromHandlePermanent(hWnd) == wnd) {
    // The window is gone for the object: it can be attached again or destroyed.
    if (wnd->m_pfnSuper) {
      SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wnd->m_pfnSuper));
    }
    // SubclassWindow leaves this field alone when it finds AfxWndProc already in place, so an old
    // value must not survive into the next attachment.
    wnd->m_pfnSuper = nullptr;
    wnd->Detach();
    // Last, because an override may delete the object; nothing may touch wnd after this call.
    wnd->PostNcDestroy();
  }
  return result;
}

// Default handlers: the message goes on to the default processing.
int CWnd::OnCreate(LPCREATESTRUCT) {
  // The result matters to the system: -1 from WM_CREATE stops the creation of the window.
  return static_cast<int>(Default());
}
void CWnd::OnDestroy() {
  Default();
}
void CWnd::OnNcDestroy() {
  Default();
}
void CWnd::OnClose() {
  Default();
}
void CWnd::OnPaint() {
  Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
  // Non-zero tells the system that the background has been erased.
  return static_cast<BOOL>(Default());
}
void CWnd::OnIconEraseBkgnd(CDC*) {
  Default();
}
void CWnd::OnSysCommand(UINT, LPARAM) {
  Default();
}
HCURSOR CWnd::OnQueryDragIcon() {
  return reinterpret_cast<HCURSOR>(Default());
}
void CWnd::OnSetFocus(CWnd*) {
  Default();
}
void CWnd::OnKillFocus(CWnd*) {
  Default();
}
void CWnd::OnSize(UINT, int, int) {
  Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
  Default();
}
void CWnd::OnEnable(BOOL) {
  Default();
}
UINT CWnd::OnGetDlgCode() {
  return static_cast<UINT>(Default());
}
void CWnd::OnLButtonDown(UINT, CPoint) {
  Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
  Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
  Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
  Default();
}
// The parameters have no effect on what is passed on: Default resends the recorded message, so an
// override that calls this with a changed point still gets the original one processed.
void CWnd::OnMouseMove(UINT, CPoint) {
  Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
  Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
  Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
  Default();
}
