// The window table: the core's windows, classes, z order, focus and activation state, and the
// registration API of ui_control.h. The Win32 calls over it are in window_creation.cpp (classes,
// creation and destruction, window data), window_messages.cpp (messages, text, state) and
// window_focus.cpp (focus and activation).
#include <algorithm>
#include <string>

#include "button.h"
#include "core.h"
#include "edit_control.h"
#include "list_box.h"
#include "menus.h"
#include "standin_system.h"
#include "static_control.h"

namespace refit::platform::ui {

namespace {

// Only the letters a to z are folded, so "BUTTON" matches "Button", while bytes outside ASCII must
// match exactly. The size check comes first, so the loop can index both views.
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

// Counts the SendMessageA calls now running, nested ones included. The graveyard below is emptied
// only at zero, since code up the stack may still hold a pointer to a destroyed Window.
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
  // Works on this object directly: calling Get() here would re-enter the initialisation of its
  // static.
  RegisterBuiltinClasses();
}

void Core::RegisterBuiltinClasses() {
  AddClass({kDialogClass, DialogClassProc, CS_DBLCLKS, nullptr});
  AddClass({"Button", ButtonProc, CS_DBLCLKS, ButtonAction});
  AddClass({"Static", StaticProc, 0, nullptr});
  AddClass({"ListBox", ListBoxProc, CS_DBLCLKS, ListBoxAction});
  AddClass({"Edit", EditProc, CS_DBLCLKS, EditAction});
  AddClass({kMenuClass, MenuPopupProc, 0, nullptr});
}

// A second registration under the same name updates the entry in place, so the cls pointers of
// existing windows stay valid. Those windows keep the procedure that Create copied, while the new
// style and script action show through cls. Entries sit behind unique_ptr, so growing the vector
// does not move them.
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

// The handle of a destroyed window gives null, since Destroy takes it out of the map at once. Code
// that has just sent a message looks its window up again to learn whether it survived.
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
    raw->surface = NewSurface();
    z_order_.push_back(raw->handle);
  }
  if (create_hook_) {
    auto hook = std::move(create_hook_);
    create_hook_ = nullptr;
    hook(raw->handle);
  }
  return raw;
}

// Takes one window out of the tables; its children are not visited. The hooks run first, while
// Find still knows the handle.
void Core::Destroy(Window* w) {
  HWND h = w->handle;
  for (WindowDestroyedHook hook : destroyed_hooks_) hook(h);
  if (w->parent) {
    auto& siblings = w->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
  } else {
    z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), h), z_order_.end());
  }
  // Device contexts of the window go with it. erase returns the next iterator, so only the other
  // branch advances.
  for (auto it = dcs_.begin(); it != dcs_.end();) {
    if (it->second.hwnd == h) {
      it = dcs_.erase(it);
    } else {
      ++it;
    }
  }
  if (w->system_menu) menus_.erase(w->system_menu);
  if (focus_ == h) focus_ = nullptr;
  if (capture_ == h) capture_ = nullptr;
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

// A hidden ancestor hides the window. A null window passes as visible, so callers check for null
// first.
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
  // moved grows while it is walked, so windows owned by owned windows are found too. The search in
  // moved keeps each handle in once, which also ends the walk if owners form a cycle.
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
  // The end of the list is the top. With z order A, B, C and B owned by A, raising A gives rest C
  // and ordered A, B, hence C, A, B.
  rest.insert(rest.end(), ordered.begin(), ordered.end());
  z = rest;
}

// active_ changes before either message is sent, so handlers already see the new window as active.
// A window that is active already is just raised, without messages.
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
  // The old window's handler may have destroyed the new one, so it is looked up again. top itself
  // is still readable then, because a destroyed Window waits in the graveyard.
  if (Window* t = Find(top->handle)) {
    Invalidate(t, false);
    SendMessageA(t->handle, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
  }
}

void Core::SetForeground(bool foreground) {
  if (foreground_ == foreground) return;
  foreground_ = foreground;
  if (Window* t = Find(active_)) {
    Invalidate(t, false);
    SendMessageA(t->handle, WM_NCACTIVATE, foreground ? TRUE : FALSE, 0);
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

namespace {

// a * b / c rounded half away from zero, as MulDiv.
int MulDivRound(int a, int b, int c) {
  if (c == 0) return 0;
  const long long n = static_cast<long long>(a) * b;
  const long long q = (n >= 0 ? n + c / 2 : n - c / 2) / c;
  return static_cast<int>(q);
}

}  // namespace

// A horizontal dialog unit is a quarter of the character width: 50 units at a width of 8 give 100.
int Core::DluToX(int dlu) const {
  return MulDivRound(dlu, metrics_.char_width, 4);
}

// A vertical unit is an eighth of the line height: 14 units at a height of 16 give 28.
int Core::DluToY(int dlu) const {
  return MulDivRound(dlu, metrics_.line_height, 8);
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

// A shared icon stays in the table, yet the call still reports success; false means the handle is
// unknown.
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

void SurfaceDropper::operator()(DrawingSurface* surface) const {
  Core::Get().DropSurface(surface);
}

Window::~Window() {
  Core::Get().DropSurface(surface);
}

DrawingSurface* Core::NewSurface() {
  if (presentation_) return presentation_->NewSurface();
  own_surfaces_.push_back(std::make_unique<CellSurface>());
  return own_surfaces_.back().get();
}

void Core::DropSurface(DrawingSurface* surface) {
  if (!surface) return;
  const auto own = std::find_if(own_surfaces_.begin(), own_surfaces_.end(),
                                [&](const auto& s) { return s.get() == surface; });
  if (own != own_surfaces_.end()) {
    own_surfaces_.erase(own);
  } else if (presentation_) {
    presentation_->DropSurface(surface);
  }
}

void Core::set_presentation(std::unique_ptr<Presentation> p) {
  // The old presentation's surfaces go with it: every top-level window is drawn anew on one
  // of the new presentation's.
  std::vector<Window*> tops;
  for (auto& [handle, w] : windows_) {
    if (w->surface) {
      DropSurface(w->surface);
      w->surface = nullptr;
      tops.push_back(w.get());
    }
  }
  for (auto& w : g_graveyard) {
    DropSurface(w->surface);
    w->surface = nullptr;
  }
  presentation_ = std::move(p);
  for (Window* w : tops) {
    w->surface = NewSurface();
    Invalidate(w, true);
  }
  metrics_ = presentation_ ? presentation_->Metrics() : CellMetrics();
  shown_valid_ = false;
  RefreshScreenSize();
  LayoutAll();
}

std::string WindowDescription(const Window* w) {
  if (!w) return "no window";
  std::string caption = standin::AnsiToUtf8(w->text);
  if (w->dialog) {
    if (w->dialog->is_message_box) return "message box \"" + caption + "\"";
    // A template id of 0 means that the dialog is known by its name instead.
    std::string id =
        w->dialog->template_id ? std::to_string(w->dialog->template_id) : w->dialog->template_name;
    return "dialog " + id + " \"" + caption + "\"";
  }
  if (w->cls && w->cls->name == kMenuClass) return "the system menu";
  return "window " + (w->cls ? w->cls->name : std::string("?")) + " \"" + caption + "\"";
}

// The text is returned in its ANSI form, ready for TranscriptAnsi, which converts each field.
// WindowDescription has already converted its caption to UTF-8.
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
  // Get() adds the built-in classes on first use, so a control class with one of their names
  // replaces the built-in one.
  Core::Get().AddClass(control_class);
}

// An unknown handle is ignored. The window shares ownership of the data until it is replaced or
// the Window is freed, which can be later than its destruction.
void SetWindowData(HWND hwnd, std::shared_ptr<void> data) {
  if (Window* w = W(hwnd)) w->data = std::move(data);
}

std::shared_ptr<void> GetWindowDataPtr(HWND hwnd) {
  Window* w = W(hwnd);
  return w ? w->data : nullptr;
}

// A plain pointer: the object's lifetime stays with the caller.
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
  // Without the null test, a null handle would count as focused whenever no window has the focus.
  return hwnd && Core::Get().focus() == hwnd;
}

// Does nothing while a message is being handled, so it has to be called again from outside any
// procedure, or destroyed windows pile up.
void FreeDestroyedWindows() {
  if (g_send_depth == 0) g_graveyard.clear();
}

// Must be paired with EndSendMessage; a missing end would keep the count above zero and the
// graveyard would no longer be emptied.
void BeginSendMessage() {
  ++g_send_depth;
}

void EndSendMessage() {
  --g_send_depth;
}

}  // namespace refit::platform::ui
