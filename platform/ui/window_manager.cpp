// Windows and messages: the window table, window classes, creation and destruction, the
// synchronous message dispatch, default window processing, visibility, enabling, focus,
// activation and z order.
#include <algorithm>
#include <cstring>
#include <string>

#include "afx_string.h"
#include "button.h"
#include "core.h"
#include "edit_control.h"
#include "list_box.h"
#include "menus.h"
#include "progress_bar.h"
#include "standin_system.h"
#include "static_control.h"
#include "win32_system.h"

namespace refit::platform::ui {

namespace {

bool SameClassName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

int g_send_depth = 0;
std::vector<std::unique_ptr<Window>> g_graveyard;

// The classes every program has; further classes register themselves (ui_control.h).
LRESULT DialogClassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefDlgProcA(hwnd, message, wparam, lparam);
}

}  // namespace

Core& Core::Get() {
  // Never destroyed: windows may still exist while the process ends.
  static Core* core = new Core();
  return *core;
}

Core::Core() {
  RegisterBuiltinClasses();
}

void Core::RegisterBuiltinClasses() {
  AddClass({kDialogClass, DialogClassProc, CS_DBLCLKS, nullptr});
  AddClass({"Button", ButtonProc, CS_DBLCLKS, ButtonAction});
  AddClass({"Static", StaticProc, 0, nullptr});
  AddClass({"ListBox", ListBoxProc, CS_DBLCLKS, ListBoxAction});
  AddClass({"Edit", EditProc, CS_DBLCLKS, EditAction});
  AddClass({"msctls_progress32", ProgressProc, 0, ProgressAction});
  AddClass({kMenuClass, MenuPopupProc, 0, nullptr});
}

WindowClassEntry* Core::AddClass(const ControlClass& control_class) {
  for (auto& c : classes_) {
    if (SameClassName(c->name, control_class.name)) {
      c->proc = control_class.proc;
      c->style = control_class.style;
      c->script_action = control_class.script_action;
      return c.get();
    }
  }
  auto entry = std::make_unique<WindowClassEntry>();
  entry->name = std::string(control_class.name);
  entry->proc = control_class.proc;
  entry->style = control_class.style;
  entry->script_action = control_class.script_action;
  classes_.push_back(std::move(entry));
  return classes_.back().get();
}

const WindowClassEntry* Core::FindClass(std::string_view name) const {
  for (const auto& c : classes_) {
    if (SameClassName(c->name, name)) return c.get();
  }
  return nullptr;
}

Window* Core::Find(HWND hwnd) const {
  if (!hwnd) return nullptr;
  auto it = windows_.find(reinterpret_cast<ULONG_PTR>(hwnd));
  return it == windows_.end() ? nullptr : it->second.get();
}

Window* Core::Create(const WindowClassEntry* cls, DWORD ex_style, DWORD style, std::string text,
                     Window* parent, HWND owner, int id) {
  auto w = std::make_unique<Window>();
  w->handle = reinterpret_cast<HWND>(NextHandle());
  w->cls = cls;
  w->proc = cls->proc;
  w->style = style;
  w->ex_style = ex_style;
  w->text = std::move(text);
  w->parent = parent;
  w->owner = owner;
  w->id = id;
  Window* raw = w.get();
  windows_[reinterpret_cast<ULONG_PTR>(raw->handle)] = std::move(w);
  if (parent) {
    parent->children.push_back(raw);
  } else {
    raw->surface = std::make_unique<CellGrid>();
    z_order_.push_back(raw->handle);
  }
  if (create_hook_) {
    auto hook = std::move(create_hook_);
    create_hook_ = nullptr;
    hook(raw->handle);
  }
  return raw;
}

void Core::Destroy(Window* w) {
  HWND h = w->handle;
  for (WindowDestroyedHook hook : destroyed_hooks_) hook(h);
  if (w->parent) {
    auto& siblings = w->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
  } else {
    z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), h), z_order_.end());
  }
  for (auto it = dcs_.begin(); it != dcs_.end();) {
    if (it->second.hwnd == h) {
      it = dcs_.erase(it);
    } else {
      ++it;
    }
  }
  if (w->system_menu) menus_.erase(w->system_menu);
  if (focus_ == h) focus_ = nullptr;
  if (active_ == h) active_ = nullptr;
  auto it = windows_.find(reinterpret_cast<ULONG_PTR>(h));
  if (it != windows_.end()) {
    // Callers up the stack may still hold the pointer; it is freed once no message is being
    // handled.
    g_graveyard.push_back(std::move(it->second));
    windows_.erase(it);
  }
}

Window* Core::TopLevelOf(Window* w) const {
  while (w && w->parent) w = w->parent;
  return w;
}

bool Core::IsVisibleChain(const Window* w) const {
  for (; w; w = w->parent) {
    if (!(w->style & WS_VISIBLE)) return false;
  }
  return true;
}

bool Core::IsEnabledChain(const Window* w) const {
  for (; w; w = w->parent) {
    if (w->style & WS_DISABLED) return false;
  }
  return true;
}

void Core::BringToTop(Window* top) {
  auto& z = z_order_;
  // The window goes to the top, then the windows it owns above it, in their order.
  std::vector<HWND> moved{top->handle};
  for (std::size_t i = 0; i < moved.size(); ++i) {
    for (HWND h : z) {
      Window* o = Find(h);
      if (o && o->owner == moved[i] && std::find(moved.begin(), moved.end(), h) == moved.end()) {
        moved.push_back(h);
      }
    }
  }
  std::vector<HWND> rest;
  for (HWND h : z) {
    if (std::find(moved.begin(), moved.end(), h) == moved.end()) rest.push_back(h);
  }
  // Owned windows keep their relative order.
  std::vector<HWND> ordered{top->handle};
  for (HWND h : z) {
    if (h != top->handle && std::find(moved.begin(), moved.end(), h) != moved.end()) {
      ordered.push_back(h);
    }
  }
  rest.insert(rest.end(), ordered.begin(), ordered.end());
  z = rest;
}

void Core::Activate(Window* top) {
  if (!top || active_ == top->handle) {
    if (top) BringToTop(top);
    return;
  }
  HWND old = active_;
  active_ = top->handle;
  BringToTop(top);
  if (Window* o = Find(old)) {
    Invalidate(o, false);
    SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0),
                 reinterpret_cast<LPARAM>(top->handle));
  }
  if (Window* t = Find(top->handle)) {
    Invalidate(t, false);
    SendMessageA(t->handle, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
  }
}

HFONT Core::NewFont(FontRecord font) {
  HFONT h = reinterpret_cast<HFONT>(NextHandle());
  fonts_[h] = std::move(font);
  return h;
}

HMENU Core::NewMenu() {
  HMENU h = reinterpret_cast<HMENU>(NextHandle());
  menus_[h].handle = h;
  return h;
}

Menu* Core::FindMenu(HMENU menu) {
  auto it = menus_.find(menu);
  return it == menus_.end() ? nullptr : &it->second;
}

HICON Core::AddIcon(IconRecord icon) {
  HICON h = reinterpret_cast<HICON>(NextHandle());
  icons_[h] = std::move(icon);
  return h;
}

const IconRecord* Core::FindIcon(HICON icon) const {
  auto it = icons_.find(icon);
  return it == icons_.end() ? nullptr : &it->second;
}

bool Core::DestroyIcon(HICON icon) {
  auto it = icons_.find(icon);
  if (it == icons_.end()) return false;
  if (!it->second.shared) icons_.erase(it);
  return true;
}

bool Core::TakePosted(MSG* msg) {
  if (posted_.empty()) return false;
  *msg = posted_.front();
  posted_.pop_front();
  return true;
}

bool Core::TakePutBack(InputEvent* event) {
  if (put_back_.empty()) return false;
  *event = std::move(put_back_.front());
  put_back_.pop_front();
  return true;
}

ScriptVerbHandler Core::FindVerb(std::string_view verb) const {
  auto it = verbs_.find(verb);
  return it == verbs_.end() ? nullptr : it->second;
}

void Core::set_presentation(std::unique_ptr<Presentation> p) {
  presentation_ = std::move(p);
  shown_valid_ = false;
  RefreshScreenSize();
  LayoutAll();
}

std::string WindowDescription(const Window* w) {
  if (!w) return "no window";
  std::string caption = standin::AnsiToUtf8(w->text);
  if (w->dialog) {
    if (w->dialog->is_message_box) return "message box \"" + caption + "\"";
    std::string id =
        w->dialog->template_id ? std::to_string(w->dialog->template_id) : w->dialog->template_name;
    return "dialog " + id + " \"" + caption + "\"";
  }
  if (w->cls && w->cls->name == kMenuClass) return "the system menu";
  return "window " + (w->cls ? w->cls->name : std::string("?")) + " \"" + caption + "\"";
}

std::string WindowLabel(const Window* w) {
  if (!w) return {};
  if (w->dialog) {
    if (w->dialog->is_message_box) return "message";
    return w->dialog->template_id ? std::to_string(w->dialog->template_id)
                                  : w->dialog->template_name;
  }
  return w->text;
}

void TranscriptAnsi(std::initializer_list<std::string_view> fields) {
  std::vector<std::string> utf8;
  utf8.reserve(fields.size());
  for (std::string_view f : fields) utf8.push_back(standin::AnsiToUtf8(f));
  WriteTranscript(utf8);
}

// ---- Public registration API (ui_control.h) ----

void RegisterControlClass(const ControlClass& control_class) {
  Core::Get().AddClass(control_class);
}

void SetWindowData(HWND hwnd, std::shared_ptr<void> data) {
  if (Window* w = W(hwnd)) w->data = std::move(data);
}

std::shared_ptr<void> GetWindowDataPtr(HWND hwnd) {
  Window* w = W(hwnd);
  return w ? w->data : nullptr;
}

void SetWindowObject(HWND hwnd, void* object) {
  if (Window* w = W(hwnd)) w->object = object;
}

void* GetWindowObject(HWND hwnd) {
  Window* w = W(hwnd);
  return w ? w->object : nullptr;
}

void AddWindowDestroyedHook(WindowDestroyedHook hook) {
  Core::Get().AddDestroyedHook(hook);
}

void HookNextWindowCreate(std::function<void(HWND)> hook) {
  Core::Get().HookNextCreate(std::move(hook));
}

bool HasFocus(HWND hwnd) {
  return hwnd && Core::Get().focus() == hwnd;
}

void FreeDestroyedWindows() {
  if (g_send_depth == 0) g_graveyard.clear();
}

}  // namespace refit::platform::ui

using refit::platform::ui::Core;
using refit::platform::ui::W;
using refit::platform::ui::Window;

// ---- Window classes ----

ATOM RegisterClassA(const WNDCLASSA* wnd_class) {
  if (!wnd_class || !wnd_class->lpszClassName || !wnd_class->lpfnWndProc) return 0;
  auto* entry = Core::Get().AddClass(
      {wnd_class->lpszClassName, wnd_class->lpfnWndProc, wnd_class->style, nullptr});
  entry->icon = wnd_class->hIcon;
  entry->background = wnd_class->hbrBackground;
  return static_cast<ATOM>(0xC000 + (reinterpret_cast<ULONG_PTR>(entry) & 0x3FFF));
}

BOOL UnregisterClassA(LPCSTR, HINSTANCE) {
  return FALSE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR class_name, LPWNDCLASSA wnd_class) {
  const auto* c = Core::Get().FindClass(class_name ? class_name : "");
  if (!c || !wnd_class) return FALSE;
  *wnd_class = WNDCLASSA{};
  wnd_class->style = c->style;
  wnd_class->lpfnWndProc = c->proc;
  wnd_class->hIcon = c->icon;
  wnd_class->hbrBackground = c->background;
  wnd_class->lpszClassName = c->name.c_str();
  return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR class_name, int max_count) {
  Window* w = W(hwnd);
  if (!w || !class_name || max_count <= 0) return 0;
  const std::string& n = w->cls->name;
  int count = std::min(static_cast<int>(n.size()), max_count - 1);
  std::memcpy(class_name, n.data(), static_cast<std::size_t>(count));
  class_name[count] = '\0';
  return count;
}

// ---- Creation and destruction ----

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent_hwnd, HMENU menu_or_id,
                     HINSTANCE instance, LPVOID param) {
  Core& core = Core::Get();
  const auto* cls = core.FindClass(class_name ? class_name : "");
  if (!cls) {
    SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
    return nullptr;
  }
  Window* parent = nullptr;
  HWND owner = nullptr;
  int id = 0;
  if (style & WS_CHILD) {
    parent = W(parent_hwnd);
    if (!parent) {
      SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
      return nullptr;
    }
    id = static_cast<int>(reinterpret_cast<LONG_PTR>(menu_or_id));
  } else if (Window* o = W(parent_hwnd)) {
    owner = core.TopLevelOf(o)->handle;
  }
  const bool visible = (style & WS_VISIBLE) != 0;
  Window* w = core.Create(cls, ex_style, style & ~WS_VISIBLE, window_name ? window_name : "",
                          parent, owner, id);
  HWND h = w->handle;
  if (parent) {
    w->rect = RECT{x, y, x + width, y + height};
    w->client = SIZE{width, height};
  } else {
    const bool placed = x != CW_USEDEFAULT;
    w->placed = placed;
    w->rect =
        RECT{placed ? x : 0, placed ? y : 0, (placed ? x : 0) + width, (placed ? y : 0) + height};
    refit::platform::ui::NonClient nc = core.NonClientOf(w);
    w->client = SIZE{std::max(0, width - (nc.left + nc.right) * 8),
                     std::max(0, height - (nc.top + nc.bottom) * 16)};
    core.LayoutTopLevel(w);
  }
  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu_or_id;
  cs.hwndParent = parent_hwnd;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = window_name;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;
  if (!SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;
  if (visible) {
    if (parent) {
      W(h)->style |= WS_VISIBLE;
      core.Invalidate(W(h), true);
    } else {
      ShowWindow(h, SW_SHOW);
    }
  }
  return h;
}

BOOL DestroyWindow(HWND hwnd) {
  Core& core = Core::Get();
  Window* w = W(hwnd);
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  if (!w->parent) {
    // Owned windows go first.
    std::vector<HWND> owned;
    for (HWND h : core.z_order()) {
      Window* o = W(h);
      if (o && o->owner == hwnd) owned.push_back(h);
    }
    for (HWND h : owned) DestroyWindow(h);
    w = W(hwnd);
    if (!w) return TRUE;
    if (w->style & WS_VISIBLE) ShowWindow(hwnd, SW_HIDE);
  } else if (w->style & WS_VISIBLE) {
    core.Invalidate(w->parent, true);
  }
  // Focus inside the window goes away with it.
  for (Window* f = W(core.focus()); f; f = f->parent) {
    if (f->handle == hwnd) {
      core.set_focus(nullptr);
      break;
    }
  }
  SendMessageA(hwnd, WM_DESTROY, 0, 0);
  w = W(hwnd);
  if (!w) return TRUE;
  std::vector<HWND> children;
  for (Window* c : w->children) children.push_back(c->handle);
  for (HWND c : children) DestroyWindow(c);
  SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
  w = W(hwnd);
  if (!w) return TRUE;
  const bool was_active = core.active() == hwnd;
  HWND owner = w->owner;
  core.Destroy(w);
  if (was_active) {
    // Activation goes back to the owner, else to the topmost window that can take it.
    Window* next = W(owner);
    if (!next || !(next->style & WS_VISIBLE) || (next->style & WS_DISABLED)) {
      next = nullptr;
      for (auto it = core.z_order().rbegin(); it != core.z_order().rend(); ++it) {
        Window* t = W(*it);
        if (t && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED)) {
          next = t;
          break;
        }
      }
    }
    if (next) core.Activate(next);
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  return W(hwnd) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Window* w = W(hwnd);
  for (w = w ? w->parent : nullptr; w; w = w->parent) {
    if (w->handle == parent) return TRUE;
  }
  return FALSE;
}

HWND GetParent(HWND hwnd) {
  Window* w = W(hwnd);
  if (!w) return nullptr;
  if (w->parent) return w->parent->handle;
  return w->owner;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = W(hwnd);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return w->parent ? w->parent->handle : nullptr;
  Window* top = Core::Get().TopLevelOf(w);
  if (flags == GA_ROOTOWNER) {
    while (Window* o = W(top->owner)) top = o;
  }
  return top->handle;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  Core& core = Core::Get();
  Window* w = W(hwnd);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
  if (relation == GW_OWNER) return w->parent ? nullptr : w->owner;
  std::vector<HWND> siblings;
  if (w->parent) {
    for (Window* c : w->parent->children) siblings.push_back(c->handle);
  } else {
    // Top-level windows from the top of the z order down.
    siblings.assign(core.z_order().rbegin(), core.z_order().rend());
  }
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST:
      return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT:
      return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == siblings.end() || it == siblings.begin()) ? nullptr : *(it - 1);
    default:
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) {
    const auto& z = Core::Get().z_order();
    return z.empty() ? nullptr : z.back();
  }
  return GetWindow(hwnd, GW_CHILD);
}

HWND GetDesktopWindow() {
  return nullptr;
}

// ---- Window data ----

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Window* w = W(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->ex_style));
    case GWLP_USERDATA:
      return w->user_data;
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->handle : w->owner);
    case GWLP_HINSTANCE:
      return 0;
    default:
      break;
  }
  if (w->dialog) {
    switch (index) {
      case DWLP_MSGRESULT:
        return w->dialog->msg_result;
      case DWLP_DLGPROC:
        return reinterpret_cast<LONG_PTR>(w->dialog->proc);
      case DWLP_USER:
        return w->dialog->user;
      default:
        break;
    }
  }
  return 0;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Core& core = Core::Get();
  Window* w = W(hwnd);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtrA(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_ID:
      w->id = static_cast<int>(value);
      return old;
    case GWL_STYLE: {
      const DWORD changed = w->style ^ static_cast<DWORD>(value);
      w->style = static_cast<DWORD>(value);
      if (changed) core.Invalidate(w->parent ? w->parent : w, true);
      return old;
    }
    case GWL_EXSTYLE:
      w->ex_style = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      w->user_data = value;
      return old;
    default:
      break;
  }
  if (w->dialog) {
    switch (index) {
      case DWLP_MSGRESULT:
        w->dialog->msg_result = value;
        return old;
      case DWLP_DLGPROC:
        w->dialog->proc = reinterpret_cast<DLGPROC>(value);
        return old;
      case DWLP_USER:
        w->dialog->user = value;
        return old;
      default:
        break;
    }
  }
  return 0;
}

LONG GetWindowLongA(HWND hwnd, int index) {
  return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!proc) return 0;
  return proc(hwnd, message, wparam, lparam);
}

// ---- Messages ----

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = W(hwnd);
  if (!w || !w->proc) return 0;
  WNDPROC proc = w->proc;
  ++refit::platform::ui::g_send_depth;
  LRESULT r = proc(hwnd, message, wparam, lparam);
  --refit::platform::ui::g_send_depth;
  return r;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (hwnd && !W(hwnd)) return FALSE;
  Core::Get().Post(MSG{hwnd, message, wparam, lparam, 0, {0, 0}});
  return TRUE;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Core& core = Core::Get();
  Window* w = W(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_SETTEXT: {
      w->text = lparam ? reinterpret_cast<const char*>(lparam) : "";
      if (!w->parent) core.Invalidate(w, false);
      return TRUE;
    }
    case WM_GETTEXT: {
      if (wparam == 0 || !lparam) return 0;
      auto* buffer = reinterpret_cast<char*>(lparam);
      std::size_t n = std::min(w->text.size(), static_cast<std::size_t>(wparam) - 1);
      // Never end the copy inside a multibyte character.
      std::size_t cut = 0;
      for (const char* p = w->text.c_str(); *p;) {
        std::size_t step = static_cast<std::size_t>(refit::platform::MbcsCharLength(p));
        if (cut + step > n) break;
        cut += step;
        p += step;
      }
      std::memcpy(buffer, w->text.data(), cut);
      buffer[cut] = '\0';
      return static_cast<LRESULT>(cut);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND: {
      Window* top = core.TopLevelOf(w);
      switch (static_cast<UINT>(wparam) & 0xFFF0) {
        case SC_CLOSE:
          SendMessageA(top->handle, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(top->handle, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          if (top->iconic) ShowWindow(top->handle, SW_RESTORE);
          break;
        case SC_KEYMENU:
        case SC_MOUSEMENU:
          if (top->style & WS_SYSMENU) refit::platform::ui::TrackSystemMenu(top);
          break;
        case SC_MOVE:
          // Moving a minimised window drags its icon: the window names the icon to drag.
          if (top->iconic) {
            HICON icon = reinterpret_cast<HICON>(SendMessageA(top->handle, WM_QUERYDRAGICON, 0, 0));
            refit::platform::ui::TranscriptAnsi(
                {"dragicon", std::to_string(refit::platform::ui::IconResourceId(icon))});
          }
          break;
        default:
          break;
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      HBRUSH brush = w->cls->background ? w->cls->background : GetSysColorBrush(COLOR_BTNFACE);
      FillRect(reinterpret_cast<HDC>(wparam), &r, brush);
      return 1;
    }
    case WM_ICONERASEBKGND: {
      HDC hdc = reinterpret_cast<HDC>(wparam);
      const refit::platform::ui::DcRecord* dc = core.FindDc(hdc);
      if (!dc || dc->hwnd != hwnd) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(hdc, &r, GetSysColorBrush(COLOR_BACKGROUND));
      refit::platform::ui::TranscriptAnsi({"iconerasebkgnd"});
      return 1;
    }
    case WM_SETREDRAW:
      w->redraw = wparam != 0;
      return 0;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wparam);
      if (lparam) core.Invalidate(w, true);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_SETICON: {
      HICON icon = reinterpret_cast<HICON>(lparam);
      HICON old;
      if (wparam == ICON_BIG) {
        old = w->icon_big;
        w->icon_big = icon;
      } else {
        old = w->icon_small;
        w->icon_small = icon;
      }
      refit::platform::ui::TranscriptAnsi(
          {"seticon", wparam == ICON_BIG ? "big" : "small",
           std::to_string(refit::platform::ui::IconResourceId(icon))});
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(wparam == ICON_BIG ? w->icon_big : w->icon_small);
    case WM_QUERYDRAGICON:
      return reinterpret_cast<LRESULT>(w->cls->icon);
    default:
      return 0;
  }
}

// ---- Text ----

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!W(hwnd)) return FALSE;
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE
                                                                                       : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int max_count) {
  if (!buffer || max_count <= 0) return 0;
  buffer[0] = '\0';
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(max_count),
                                       reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- State ----

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Core& core = Core::Get();
  Window* w = W(hwnd);
  if (!w) return FALSE;
  const BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable && was_disabled) {
    w->style &= ~WS_DISABLED;
  } else if (!enable && !was_disabled) {
    w->style |= WS_DISABLED;
    // A disabled window gives up the focus.
    for (Window* f = W(core.focus()); f; f = f->parent) {
      if (f->handle == hwnd && f->parent) {
        SetFocus(nullptr);
        break;
      }
    }
  } else {
    return was_disabled;
  }
  SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  if ((w = W(hwnd))) core.Invalidate(w, true);
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = W(hwnd);
  return (w && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = W(hwnd);
  return (w && Core::Get().IsVisibleChain(w)) ? TRUE : FALSE;
}

namespace refit::platform::ui {

bool AnyTopLevelWindowShown() {
  for (HWND h : Core::Get().z_order()) {
    if (IsWindowVisible(h)) return true;
  }
  return false;
}

}  // namespace refit::platform::ui

BOOL IsIconic(HWND hwnd) {
  Window* w = W(hwnd);
  return (w && w->iconic) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND) {
  return FALSE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  Core& core = Core::Get();
  Window* w = W(hwnd);
  if (!w) return FALSE;
  const BOOL was_visible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  auto focus_inside = [&core, hwnd]() {
    for (Window* f = W(core.focus()); f; f = f->parent) {
      if (f->handle == hwnd) return true;
    }
    return false;
  };
  switch (command) {
    case SW_HIDE: {
      if (!was_visible) return FALSE;
      if (w->parent) {
        if (focus_inside()) SetFocus(nullptr);
        w->style &= ~WS_VISIBLE;
        core.Invalidate(w->parent, true);
      } else {
        w->style &= ~WS_VISIBLE;
        if (core.active() == hwnd) {
          core.set_active(nullptr);
          if (focus_inside()) core.set_focus(nullptr);
        }
      }
      SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
      return was_visible;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      if (w->parent) return was_visible;
      w->style |= WS_VISIBLE;
      if (!w->iconic) {
        if (w->dialog && focus_inside() && core.focus() != hwnd) {
          w->dialog->last_focus = core.focus();
        }
        w->iconic = true;
        w->style |= WS_MINIMIZE;
        w->restore_client = w->client;
        w->client = SIZE{96, 32};
        core.LayoutTopLevel(w);
        core.Invalidate(w, true);
        // The minimised window keeps the keyboard, without a focused control.
        if (core.active() == hwnd || focus_inside()) SetFocus(hwnd);
        SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(96, 32));
        refit::platform::ui::TranscriptAnsi({"minimized", refit::platform::ui::WindowLabel(w)});
      }
      return was_visible;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWMAXIMIZED:
    default: {
      const bool restore = w->iconic && (command == SW_RESTORE || command == SW_SHOWNORMAL ||
                                         command == SW_SHOWDEFAULT);
      if (!was_visible) {
        w->style |= WS_VISIBLE;
        SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = W(hwnd))) return was_visible;
        core.Invalidate(w, true);
      }
      if (restore) {
        w->iconic = false;
        w->style &= ~WS_MINIMIZE;
        w->client = w->restore_client;
        core.LayoutTopLevel(w);
        core.Invalidate(w, true);
        SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->client.cx, w->client.cy));
        if (!(w = W(hwnd))) return was_visible;
        refit::platform::ui::TranscriptAnsi({"restored", refit::platform::ui::WindowLabel(w)});
        if (w->dialog && core.focus() == hwnd) {
          HWND last = w->dialog->last_focus;
          if (W(last) && IsChild(hwnd, last)) {
            SetFocus(last);
          } else if (Window* first = refit::platform::ui::NextTabItem(w, nullptr, false)) {
            SetFocus(first->handle);
          }
        }
      }
      if (!w->parent) {
        core.LayoutTopLevel(w);
        if (command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !(w->style & WS_DISABLED)) {
          core.Activate(w);
        } else {
          core.BringToTop(w);
        }
      }
      return was_visible;
    }
  }
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = W(hwnd);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->client.cx, w->client.cy};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = W(hwnd);
  if (!w || !rect) return FALSE;
  if (!w->parent) {
    *rect = w->rect;
    return TRUE;
  }
  POINT p{0, 0};
  ClientToScreen(hwnd, &p);
  *rect =
      RECT{p.x, p.y, p.x + (w->rect.right - w->rect.left), p.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  Window* w = W(hwnd);
  if (!w || !point) return FALSE;
  Window* top = Core::Get().TopLevelOf(w);
  POINT off = refit::platform::ui::ClientOffsetInTop(w);
  refit::platform::ui::NonClient nc = Core::Get().NonClientOf(top);
  point->x += top->rect.left + nc.left * 8 + off.x;
  point->y += top->rect.top + nc.top * 16 + off.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  POINT origin{0, 0};
  if (!ClientToScreen(hwnd, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  Core& core = Core::Get();
  Window* w = W(hwnd);
  if (!w) return FALSE;
  if (w->parent) {
    core.Invalidate(w->parent, true);
    RECT& r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      const int width = r.right - r.left;
      const int height = r.bottom - r.top;
      r = RECT{x, y, x + width, y + height};
    }
    if (!(flags & SWP_NOSIZE)) {
      r.right = r.left + cx;
      r.bottom = r.top + cy;
      w->client = SIZE{cx, cy};
    }
  } else {
    if (!(flags & SWP_NOMOVE)) {
      w->placed = true;
      const int width = w->rect.right - w->rect.left;
      const int height = w->rect.bottom - w->rect.top;
      w->rect = RECT{x, y, x + width, y + height};
    }
    if (!(flags & SWP_NOSIZE) && !w->iconic) {
      refit::platform::ui::NonClient nc = core.NonClientOf(w);
      w->client = SIZE{std::max(0, cx - (nc.left + nc.right) * 8),
                       std::max(0, cy - (nc.top + nc.bottom) * 16)};
    }
    core.LayoutTopLevel(w);
    core.Invalidate(w, true);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

// ---- Focus and activation ----

HWND SetFocus(HWND hwnd) {
  Core& core = Core::Get();
  HWND old = core.focus();
  if (!hwnd) {
    core.set_focus(nullptr);
    if (W(old)) SendMessageA(old, WM_KILLFOCUS, 0, 0);
    return old;
  }
  Window* w = W(hwnd);
  if (!w || !core.IsEnabledChain(w)) return nullptr;
  Window* top = core.TopLevelOf(w);
  if (core.active() != top->handle) {
    core.Activate(top);
    old = core.focus();
    if (old == hwnd) return old;
    if (!(w = W(hwnd))) return nullptr;
  }
  if (old == hwnd) return old;
  core.set_focus(hwnd);
  if (W(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (core.focus() != hwnd || !W(hwnd)) return old;
  SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(W(old) ? old : nullptr), 0);
  if ((top = core.TopLevelOf(W(hwnd))) && top->dialog && top->handle != hwnd) {
    top->dialog->last_focus = hwnd;
    refit::platform::ui::UpdateDefaultButton(top, W(hwnd));
  }
  return old;
}

HWND GetFocus() {
  return Core::Get().focus();
}

HWND GetActiveWindow() {
  return Core::Get().active();
}

HWND SetActiveWindow(HWND hwnd) {
  Core& core = Core::Get();
  HWND old = core.active();
  Window* w = W(hwnd);
  if (w) core.Activate(core.TopLevelOf(w));
  return old;
}

HWND GetForegroundWindow() {
  return Core::Get().active();
}

BOOL SetForegroundWindow(HWND hwnd) {
  SetActiveWindow(hwnd);
  return W(hwnd) ? TRUE : FALSE;
}

HWND GetLastActivePopup(HWND hwnd) {
  Core& core = Core::Get();
  for (auto it = core.z_order().rbegin(); it != core.z_order().rend(); ++it) {
    Window* t = W(*it);
    if (t && t->owner == hwnd && (t->style & WS_VISIBLE)) return t->handle;
  }
  return hwnd;
}

HINSTANCE GetModuleHandleA(LPCSTR) {
  return reinterpret_cast<HINSTANCE>(0x400000);
}
