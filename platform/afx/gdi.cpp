// Menus, fonts and device contexts of the class library: thin wrappers of the core's handles.
// Wrappers made for handles by FromHandle are kept while their handle lives.
#include <map>
#include <memory>

#include "afx_host.h"
#include "afx_win.h"

namespace {

// Wraps the core's menu, font and device context handles in objects whose methods pass the handle
// on to system calls. FromHandle looks the handle up in one map per handle type: a known handle
// gives back the object made earlier, a new one gets a fresh object, which the map owns and the
// caller must not delete. The lookup does not fill in the handle; FromHandle does that afterwards.
// Objects a program makes itself take and give up handles through Attach and Detach, and CPaintDC
// and CClientDC hold a context for just their own lifetime.
template <typename Handle, typename Object>
Object* Temporary(std::map<Handle, std::unique_ptr<Object>>& map, Handle h) {
  auto it = map.find(h);
  if (it != map.end()) return it->second.get();
  auto object = std::make_unique<Object>();
  Object* raw = object.get();
  map[h] = std::move(object);
  return raw;
}

std::map<HMENU, std::unique_ptr<CMenu>>& MenuTemps() {
  // The map is allocated once and not freed, so no wrapper is destroyed at program exit. That
  // matters here because ~CMenu would destroy a menu that the wrapper was only lent.
  static auto* temps = new std::map<HMENU, std::unique_ptr<CMenu>>();
  return *temps;
}

std::map<HFONT, std::unique_ptr<CFont>>& FontTemps() {
  static auto* temps = new std::map<HFONT, std::unique_ptr<CFont>>();
  return *temps;
}

std::map<HDC, std::unique_ptr<CDC>>& DcTemps() {
  static auto* temps = new std::map<HDC, std::unique_ptr<CDC>>();
  return *temps;
}

}  // namespace

// ---- CMenu ----

CMenu::~CMenu() {
  // A menu still held is destroyed with the object; call Detach first if the menu has to outlive
  // it.
  if (m_hMenu) ::DestroyMenu(m_hMenu);
}

CMenu* CMenu::FromHandle(HMENU hMenu) {
  if (!hMenu || !::IsMenu(hMenu)) return nullptr;
  CMenu* m = Temporary(MenuTemps(), hMenu);
  // Set again at every lookup, since a Detach or DestroyMenu through the kept wrapper leaves it
  // without a handle.
  m->m_hMenu = hMenu;
  return m;
}

BOOL CMenu::Attach(HMENU hMenu) {
  // A held menu is not replaced. Refusing null also turns a failed system call in CreateMenu or
  // CreatePopupMenu into FALSE.
  if (m_hMenu || !hMenu) return FALSE;
  m_hMenu = hMenu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::CreateMenu() {
  return Attach(::CreateMenu());
}
BOOL CMenu::CreatePopupMenu() {
  return Attach(::CreatePopupMenu());
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detach empties the object before the menu is destroyed, so the destructor does not destroy the
  // same handle a second time.
  return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
  return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
  return ::InsertMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
  return ::DeleteMenu(m_hMenu, nPosition, nFlags);
}
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) {
  return ::RemoveMenu(m_hMenu, nPosition, nFlags);
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
  return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
  return static_cast<UINT>(::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck));
}

UINT CMenu::GetMenuItemCount() const {
  return static_cast<UINT>(::GetMenuItemCount(m_hMenu));
}
UINT CMenu::GetMenuItemID(int nPos) const {
  return ::GetMenuItemID(m_hMenu, nPos);
}
UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
  return ::GetMenuState(m_hMenu, nID, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const {
  return ::GetMenuStringA(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  // Asked without a buffer, the call gives only the length. For "Open" that is 4, so the buffer
  // gets 5 bytes to make room for the terminator, and the second call returns 4.
  const int length = ::GetMenuStringA(m_hMenu, nIDItem, nullptr, 0, nFlags);
  std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
  const int n = ::GetMenuStringA(m_hMenu, nIDItem, buffer.data(), length + 1, nFlags);
  rString = CString(buffer.data(), n);
  return n;
}

CMenu* CMenu::GetSubMenu(int nPos) const {
  return FromHandle(::GetSubMenu(m_hMenu, nPos));
}

// ---- CFont ----

CFont* CFont::FromHandle(HFONT hFont) {
  if (!hFont) return nullptr;
  CFont* f = Temporary(FontTemps(), hFont);
  f->m_hObject = hFont;
  return f;
}

// ---- CDC ----

CDC* CDC::FromHandle(HDC hDC) {
  if (!hDC) return nullptr;
  auto& temps = DcTemps();
  // The sweep runs only once more than 64 wrappers are kept, and before the lookup, so the wrapper
  // returned below cannot be one it erases. Pointers to wrappers of released contexts end here; do
  // not keep them.
  if (temps.size() > 64) {
    // Wrappers of contexts that were released since.
    for (auto it = temps.begin(); it != temps.end();) {
      if (!refit::afx::host::IsDeviceContext(it->first)) {
        it->second->m_hDC = nullptr;
        it = temps.erase(it);
      } else {
        ++it;
      }
    }
  }
  CDC* dc = Temporary(temps, hDC);
  dc->m_hDC = hDC;
  dc->m_hAttribDC = hDC;
  return dc;
}

BOOL CDC::Attach(HDC hDC) {
  if (m_hDC || !hDC) return FALSE;
  m_hDC = m_hAttribDC = hDC;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
  if (lpRect) refit::afx::host::FillRectColor(m_hDC, *lpRect, clr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
  // Turns a position and size into edges: x 10 with cx 5 gives left 10 and right 15.
  refit::afx::host::FillRectColor(m_hDC, RECT{x, y, x + cx, y + cy}, clr);
}

CFont* CDC::SelectObject(CFont* pFont) {
  HGDIOBJ old =
      ::SelectObject(m_hDC, pFont ? static_cast<HGDIOBJ>(static_cast<HFONT>(*pFont)) : nullptr);
  // The previous font comes back as a kept wrapper, so the caller can select it again when done;
  // it is null if the system returned no font.
  return CFont::FromHandle(static_cast<HFONT>(old));
}

CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const {
  SIZE s{0, 0};
  ::GetTextExtentPoint32A(m_hDC, lpszString, nCount, &s);
  return CSize(s);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  // The window handle is stored rather than pWnd, so the matching EndPaint does not depend on the
  // window's object still holding it.
  m_hDC = m_hAttribDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  m_hDC = m_hAttribDC = nullptr;
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  m_hDC = m_hAttribDC = ::GetDC(m_hWnd);
}

CClientDC::~CClientDC() {
  ::ReleaseDC(m_hWnd, m_hDC);
  // Cleared after the release, so the CDC base part is destroyed without a handle.
  m_hDC = m_hAttribDC = nullptr;
}
