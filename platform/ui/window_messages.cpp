// Messages and window state: the synchronous message dispatch (SendMessage, PostMessage),
// default window processing, window text, enabling, visibility, showing and placement.
#include <algorithm>
#include <cstring>
#include <string>

#include "afx_string.h"
#include "core.h"

using refit::platform::ui::Core;
using refit::platform::ui::W;
using refit::platform::ui::Window;

// ---- Messages ----

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // A handle that W does not resolve, or a window with no procedure, answers 0 and skips the
  // Begin/End pair below.
  Window* w = W(hwnd);
  if (!w || !w->proc) return 0;
  // Taken out of the record first, because the handler may destroy the window; w is not touched
  // again after the call.
  WNDPROC proc = w->proc;
  // No return may come between Begin and End, or the pair would be left open. A handler that sends
  // in turn nests a complete pair inside this one.
  refit::platform::ui::BeginSendMessage();
  LRESULT r = proc(hwnd, message, wparam, lparam);
  refit::platform::ui::EndSendMessage();
  return r;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // A null handle is accepted and queued as it is; a handle that no longer resolves is refused.
  // TRUE tells the caller that the message was posted, not that it was handled.
  if (hwnd && !W(hwnd)) return FALSE;
  Core::Get().Post(MSG{hwnd, message, wparam, lparam, 0, {0, 0}});
  return TRUE;
}

// Handles what a window procedure passes on. The record w is looked up once, so a case that sends
// a message or destroys the window must not use w afterwards. Unlisted messages and unknown
// handles answer 0.
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Core& core = Core::Get();
  Window* w = W(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    // The climb goes through SendMessageA, so each parent's own procedure sees the wheel first and
    // may stop it. It ends with 0 at a window without a parent.
    case WM_MOUSEWHEEL:
      // A window that does not scroll hands the wheel on to its parent.
      if (w->parent) return SendMessageA(w->parent->handle, message, wparam, lparam);
      return 0;
    case WM_SETTEXT: {
      w->text = lparam ? reinterpret_cast<const char*>(lparam) : "";
      // For a child this case changes just the stored text and asks for no repaint.
      if (!w->parent) core.Invalidate(w, false);
      return TRUE;
    }
    case WM_GETTEXT: {
      // wparam is the buffer size with the terminator included. Zero has to be turned away here,
      // as the subtraction below would wrap to a huge count.
      if (wparam == 0 || !lparam) return 0;
      auto* buffer = reinterpret_cast<char*>(lparam);
      std::size_t n = std::min(w->text.size(), static_cast<std::size_t>(wparam) - 1);
      // Never end the copy inside a multibyte character.
      std::size_t cut = 0;
      // Counts whole characters into cut. With two double-byte characters and a buffer of 4, n is
      // 3: the first step gives cut 2, the second would reach 4, so 2 bytes and the terminator are
      // written and 2 is returned.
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
      // The length is in bytes, so a double-byte character counts as two, and a buffer for the
      // text needs one more for the terminator.
      return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
      // A procedure that wants to keep its window open must answer WM_CLOSE itself and not pass it
      // on to here.
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND: {
      Window* top = core.TopLevelOf(w);
      // Win32 keeps the low four bits of the command for its own use, so they are masked off:
      // 0xF012 is compared as 0xF010, which is SC_MOVE. The commands act on the top-level window
      // even when a child received them.
      switch (static_cast<UINT>(wparam) & 0xFFF0) {
        case SC_CLOSE:
          // Sent as a message so that the top-level window's procedure can still decline to close.
          SendMessageA(top->handle, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(top->handle, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          // Without this test SW_RESTORE would still show and activate a window that is not
          // minimised.
          if (top->iconic) ShowWindow(top->handle, SW_RESTORE);
          break;
        case SC_KEYMENU:
        case SC_MOUSEMENU:
          if (top->style & WS_SYSMENU) {
            refit::platform::ui::TrackSystemMenu(top, (wparam & 0xFFF0) == SC_KEYMENU);
          }
          break;
        case SC_MOVE:
          // Moving a minimised window drags its icon: the window names the icon to drag.
          if (top->iconic) {
            // Asked for by message so that a program can name its own icon; if the message comes
            // back to this function, the class icon is the answer.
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
      // In Win32 this pair validates the update region, so a window that draws nothing is not
      // asked to paint again and again.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      // The class brush wins; a class without one gets the button face colour. The result 1
      // reports the background as erased.
      HBRUSH brush = w->cls->background ? w->cls->background : GetSysColorBrush(COLOR_BTNFACE);
      FillRect(reinterpret_cast<HDC>(wparam), &r, brush);
      return 1;
    }
    case WM_ICONERASEBKGND: {
      HDC hdc = reinterpret_cast<HDC>(wparam);
      const refit::platform::ui::DcRecord* dc = core.FindDc(hdc);
      // The DC must be known to the core and belong to this very window, otherwise nothing is
      // painted and the answer is 0.
      if (!dc || dc->hwnd != hwnd) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(hdc, &r, GetSysColorBrush(COLOR_BACKGROUND));
      refit::platform::ui::TranscriptAnsi({"iconerasebkgnd"});
      return 1;
    }
    case WM_SETREDRAW:
      // Just the flag changes. Turning redraw back on does not invalidate anything here, so the
      // caller asks for the repaint.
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
      // Any wparam other than ICON_BIG selects the small icon. The earlier handle goes back to the
      // caller and is not destroyed here.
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
      // This is the icon of the window class, not one set through WM_SETICON.
      return reinterpret_cast<LRESULT>(w->cls->icon);
    default:
      return 0;
  }
}

// ---- Text ----

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!W(hwnd)) return FALSE;
  // The text goes by way of the window's procedure, so a control can treat WM_SETTEXT in its own
  // way. Null is sent as an empty string.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE
                                                                                       : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int max_count) {
  if (!buffer || max_count <= 0) return 0;
  // Terminated before the send, so the caller holds a valid empty string even if the procedure
  // writes nothing.
  buffer[0] = '\0';
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(max_count),
                                       reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  // An unknown handle gives 0, the same as an empty text.
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- State ----

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Core& core = Core::Get();
  Window* w = W(hwnd);
  if (!w) return FALSE;
  // As in Win32, the result is the state before the call: TRUE if the window was disabled.
  const BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable && was_disabled) {
    w->style &= ~WS_DISABLED;
  } else if (!enable && !was_disabled) {
    w->style |= WS_DISABLED;
    // A disabled window gives up the focus.
    for (Window* f = W(core.focus()); f; f = f->parent) {
      // Starts at the focused window and climbs, so disabling a container also takes the focus
      // from a control within it. The parent test leaves the focus alone when hwnd is a top-level
      // window.
      if (f->handle == hwnd && f->parent) {
        SetFocus(nullptr);
        break;
      }
    }
  } else {
    // Nothing changed, so neither WM_ENABLE nor a repaint follows.
    return was_disabled;
  }
  SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  // The WM_ENABLE handler may have destroyed the window, so the handle is resolved again before
  // the repaint.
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
  // No maximised state is kept; ShowWindow treats SW_SHOWMAXIMIZED like an ordinary show.
  return FALSE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  Core& core = Core::Get();
  Window* w = W(hwnd);
  if (!w) return FALSE;
  // The result is the window's own WS_VISIBLE bit before the call, whatever the state of its
  // parents.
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
        // The focus leaves while the child is still marked visible. The parent is then
        // invalidated, as it shows through where the child was.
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
      // Children cannot be minimised; the request leaves them unchanged.
      if (w->parent) return was_visible;
      w->style |= WS_VISIBLE;
      if (!w->iconic) {
        // The focused control must be noted before SetFocus below moves the focus to the window
        // itself; the restore path reads it back.
        if (w->dialog && focus_inside() && core.focus() != hwnd) {
          w->dialog->last_focus = core.focus();
        }
        w->iconic = true;
        w->style |= WS_MINIMIZE;
        // The size has to be saved before 96 x 32 replaces it. The iconic test above keeps a
        // second minimise from saving the icon size as the size to restore.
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
      // Just these three commands leave the minimised state. SW_SHOW on a minimised window shows
      // and activates it but keeps it iconic.
      const bool restore = w->iconic && (command == SW_RESTORE || command == SW_SHOWNORMAL ||
                                         command == SW_SHOWDEFAULT);
      if (!was_visible) {
        w->style |= WS_VISIBLE;
        SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
        // The handler may have destroyed the window, so w is resolved anew after the message, here
        // and again after WM_SIZE.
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
        // The focus on the window itself is how minimising left it. It returns to the noted
        // control if that still exists inside this window, otherwise to the first tab stop found.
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
        // A disabled top-level window is raised without being activated, as are the two commands
        // that ask for no activation.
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
  // A top-level rect is already in screen coordinates. A child takes its size from rect and its
  // position from its client origin: a 100 x 25 child whose origin maps to (210, 320) gives {210,
  // 320, 310, 345}.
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
  const refit::platform::ui::NonClient nc = Core::Get().FramePixels(top);
  // Adds up the top-level position, its frame and the offset inside its client area. With a window
  // at (100, 50), a frame of 3 left and 22 top and an offset of (10, 20), the point (0, 0) becomes
  // (113, 92).
  point->x += top->rect.left + nc.left + off.x;
  point->y += top->rect.top + nc.top + off.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  // The mapping is a pure shift, so subtracting the mapped origin reverses it.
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
      // The move keeps the old size, and the resize below then counts from the new corner. {10,
      // 10, 60, 30} moved to (100, 40) is {100, 40, 150, 60}, and with size 80 x 25 it ends as
      // {100, 40, 180, 65}.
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
    // cx and cy are outer sizes, so the frame comes off: 200 x 100 with 3 on three sides and 22 on
    // top leaves a client of 194 x 75, not below zero. A minimised window keeps its icon-sized
    // client.
    if (!(flags & SWP_NOSIZE) && !w->iconic) {
      const refit::platform::ui::NonClient nc = core.FramePixels(w);
      w->client =
          SIZE{std::max(0, cx - (nc.left + nc.right)), std::max(0, cy - (nc.top + nc.bottom))};
    }
    core.LayoutTopLevel(w);
    core.Invalidate(w, true);
  }
  // Shows without activating. Hiding comes second, so a call with both flags ends with the window
  // hidden.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}
