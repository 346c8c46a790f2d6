// Focus and activation: the window that has the keyboard (SetFocus), the active top-level
// window, the last active popup of an owner, the mouse capture; and GetModuleHandleA.
#include "core.h"

using refit::platform::ui::Core;
using refit::platform::ui::W;
using refit::platform::ui::Window;

// ---- Focus and activation ----

HWND SetFocus(HWND hwnd) {
  Core& core = Core::Get();
  HWND old = core.focus();
  if (!hwnd) {
    core.set_focus(nullptr);
    // The focus is cleared before the message, so a handler that calls GetFocus already sees the
    // new state.
    if (W(old)) SendMessageA(old, WM_KILLFOCUS, 0, 0);
    return old;
  }
  Window* w = W(hwnd);
  if (!w || !core.IsEnabledChain(w)) return nullptr;
  Window* top = core.TopLevelOf(w);
  // Focus requires an active top-level window. Activation can itself move the focus or destroy the
  // target, so both old and w are fetched again.
  if (core.active() != top->handle) {
    core.Activate(top);
    old = core.focus();
    if (old == hwnd) return old;
    if (!(w = W(hwnd))) return nullptr;
  }
  if (old == hwnd) return old;
  core.set_focus(hwnd);
  if (W(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus or destroyed the target; WM_SETFOCUS is then
  // not sent.
  if (core.focus() != hwnd || !W(hwnd)) return old;
  SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(W(old) ? old : nullptr), 0);
  // The dialog remembers which control had the focus, but not when the dialog window itself
  // receives it.
  if ((top = core.TopLevelOf(W(hwnd))) && top->dialog && top->handle != hwnd) {
    top->dialog->last_focus = hwnd;
    refit::platform::ui::UpdateDefaultButton(top, W(hwnd));
  }
  return old;
}

HWND GetFocus() {
  return Core::Get().focus();
}

HWND SetCapture(HWND hwnd) {
  Core& core = Core::Get();
  HWND old = core.capture();
  // A handle that names no live window releases the capture.
  core.set_capture(W(hwnd) ? hwnd : nullptr);
  return W(old) ? old : nullptr;
}

HWND GetCapture() {
  HWND h = Core::Get().capture();
  return W(h) ? h : nullptr;
}

BOOL ReleaseCapture() {
  Core::Get().set_capture(nullptr);
  return TRUE;
}

HWND GetActiveWindow() {
  return Core::Get().active();
}

HWND SetActiveWindow(HWND hwnd) {
  Core& core = Core::Get();
  HWND old = core.active();
  Window* w = W(hwnd);
  // A control's handle activates the top-level window containing it.
  if (w) core.Activate(core.TopLevelOf(w));
  return old;
}

HWND GetLastActivePopup(HWND hwnd) {
  Core& core = Core::Get();
  for (auto it = core.z_order().rbegin(); it != core.z_order().rend(); ++it) {
    Window* t = W(*it);
    // The first match from the top wins. Only direct, visible owned windows count; without one,
    // hwnd itself is returned.
    if (t && t->owner == hwnd && (t->style & WS_VISIBLE)) return t->handle;
  }
  return hwnd;
}

HINSTANCE GetModuleHandleA(LPCSTR) {
  // The same fixed value is returned for every module name, including null.
  return reinterpret_cast<HINSTANCE>(0x400000);
}
