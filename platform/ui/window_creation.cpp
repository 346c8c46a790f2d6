// Window classes, creation and destruction (CreateWindowEx, DestroyWindow), the window tree
// (GetParent, GetWindow, ...) and window data (GetWindowLongPtr, SetWindowLongPtr, subclassed
// procedures called through CallWindowProc).
#include <algorithm>
#include <cstring>
#include <string>

#include "core.h"
#include "win32_system.h"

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
  // The atom is taken from the entry's address: its low 14 bits are added to 0xC000, so the result
  // lies between 0xC000 and 0xFFFF and can't be the 0 that reports failure. An address ending in
  // 0x5678 gives 0x1678 after the mask, hence 0xD678.
  return static_cast<ATOM>(0xC000 + (reinterpret_cast<ULONG_PTR>(entry) & 0x3FFF));
}

int GetClassNameA(HWND hwnd, LPSTR class_name, int max_count) {
  Window* w = W(hwnd);
  if (!w || !class_name || max_count <= 0) return 0;
  const std::string& n = w->cls->name;
  // One byte is kept for the terminator: a 6-character name with max_count 4 copies 3 characters
  // and returns 3.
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
  // The style decides what two arguments mean. For a child, parent_hwnd must be a live window and
  // menu_or_id is the control id. Otherwise parent_hwnd is optional and names an owner.
  if (style & WS_CHILD) {
    parent = W(parent_hwnd);
    if (!parent) {
      SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
      return nullptr;
    }
    id = static_cast<int>(reinterpret_cast<LONG_PTR>(menu_or_id));
  } else if (Window* o = W(parent_hwnd)) {
    // Ownership is held between top-level windows, so passing a control's handle makes the window
    // that contains it the owner.
    owner = core.TopLevelOf(o)->handle;
  }
  const bool visible = (style & WS_VISIBLE) != 0;
  // WS_VISIBLE is held back here and applied only after the creation messages have succeeded, so a
  // window that refuses creation is not shown by this function.
  Window* w = core.Create(cls, ex_style, style & ~WS_VISIBLE, window_name ? window_name : "",
                          parent, owner, id);
  // From the first message on, the handle is used instead of w, because a handler may destroy the
  // window and leave the pointer dangling.
  HWND h = w->handle;
  if (parent) {
    // A child's client size equals its full size; no frame is subtracted, unlike the top-level
    // case.
    w->rect = RECT{x, y, x + width, y + height};
    w->client = SIZE{width, height};
  } else {
    // Only x is tested for CW_USEDEFAULT. When it is set, y is ignored as well and the rectangle
    // starts at 0,0.
    const bool placed = x != CW_USEDEFAULT;
    w->placed = placed;
    w->rect =
        RECT{placed ? x : 0, placed ? y : 0, (placed ? x : 0) + width, (placed ? y : 0) + height};
    const refit::platform::ui::NonClient nc = core.FramePixels(w);
    // The client area is the outer size less the frame, never below zero: a width of 200 with 4
    // pixels on each side leaves 192, and a width of 5 leaves 0.
    w->client =
        SIZE{std::max(0, width - (nc.left + nc.right)), std::max(0, height - (nc.top + nc.bottom))};
    core.LayoutTopLevel(w);
  }
  // Handlers see the caller's raw arguments, including WS_VISIBLE and the parent handle before it
  // was raised to its top-level window. The structure is local, so a handler must not keep its
  // address.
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
  // A zero from WM_NCCREATE stops creation before WM_CREATE is sent, while WM_CREATE refuses only
  // with -1. Both cases go through DestroyWindow, so the procedure still gets the destruction
  // messages.
  if (!SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  // A handler can report success and yet have destroyed the window.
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
  // Marks the window before any message goes out, so a handler that calls DestroyWindow on it
  // again gets FALSE instead of starting a second teardown.
  w->destroying = true;
  if (!w->parent) {
    // Owned windows go first.
    std::vector<HWND> owned;
    // The handles are collected first because the recursive calls run handlers that can change the
    // z order during the walk.
    for (HWND h : core.z_order()) {
      Window* o = W(h);
      if (o && o->owner == hwnd) owned.push_back(h);
    }
    for (HWND h : owned) DestroyWindow(h);
    // The handle is looked up again after each step that runs handlers; if the window has gone
    // meanwhile, the work is done and the result is TRUE.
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
  // WM_DESTROY comes before the children are destroyed, so its handler can still read the
  // controls. WM_NCDESTROY follows once they have been dealt with.
  SendMessageA(hwnd, WM_DESTROY, 0, 0);
  w = W(hwnd);
  if (!w) return TRUE;
  std::vector<HWND> children;
  for (Window* c : w->children) children.push_back(c->handle);
  for (HWND c : children) DestroyWindow(c);
  SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
  w = W(hwnd);
  if (!w) return TRUE;
  // Both values must be read before Destroy, after which w may no longer be used.
  const bool was_active = core.active() == hwnd;
  HWND owner = w->owner;
  core.Destroy(w);
  if (was_active) {
    // Activation goes back to the owner, else to the topmost window that can take it.
    Window* next = W(owner);
    if (!next || !(next->style & WS_VISIBLE) || (next->style & WS_DISABLED)) {
      next = nullptr;
      // The z order runs from bottom to top, so the reverse walk meets the topmost window first.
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
  // The walk starts at the parent, so a window is not its own child. Descendants at any depth
  // count, but owned windows do not.
  for (w = w ? w->parent : nullptr; w; w = w->parent) {
    if (w->handle == parent) return TRUE;
  }
  return FALSE;
}

HWND GetParent(HWND hwnd) {
  Window* w = W(hwnd);
  if (!w) return nullptr;
  if (w->parent) return w->parent->handle;
  // A top-level window reports its owner here, whereas GetAncestor with GA_PARENT returns null for
  // it.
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
  // For z order A, B, C from bottom to top, the list is C, B, A, so GW_HWNDNEXT on B gives A, the
  // window beneath it.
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
      // The cast through LONG sign-extends the style where LONG_PTR is 64 bits wide: 0x80000000
      // comes back negative, with its low 32 bits unchanged.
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
  // The old value is read before the switch overwrites it. A returned 0 can therefore be either a
  // previous value of 0 or a failure.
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
      // A child's style change repaints the parent, since hiding the child uncovers the area
      // behind it. Writing the same style again repaints nothing.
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
  // GWLP_HWNDPARENT and GWLP_HINSTANCE can be read but not set; they end here with nothing
  // changed.
  return 0;
}

LONG GetWindowLongA(HWND hwnd, int index) {
  // Only the low 32 bits survive, so pointer values on 64-bit builds need the LongPtr form.
  return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!proc) return 0;
  return proc(hwnd, message, wparam, lparam);
}
