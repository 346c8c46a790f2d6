// The shown top-level windows handed to a presentation that shows each on its own: their cells,
// where the core placed them, their caption and the state of their non-client area.
#include "shown_windows.h"

#include "core.h"
#include "standin_system.h"
#include "ui_control.h"

namespace refit::platform::ui {

std::vector<std::uint32_t> IconArgb(HICON icon, int size) {
  std::vector<std::uint32_t> out;
  const IconRecord* record = Core::Get().FindIcon(icon);
  if (!record || !record->resource || size <= 0) return out;
  const res::IconResource& r = *record->resource;
  const int w = r.width;
  const int h = r.height;
  // With the pixel count equal to width times height, the scaled index below stays inside the
  // array; anything else yields no pixels.
  if (w <= 0 || h <= 0 || r.pixels.size() != static_cast<std::size_t>(w * h)) return out;
  // A mask of another size is ignored, and then no pixel is masked out.
  const bool has_mask = r.mask.size() == r.pixels.size();
  out.resize(static_cast<std::size_t>(size * size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Target coordinates are scaled to source ones: from 32 pixels to 16, x 5 reads column 10;
      // from 32 to 48, x 47 reads column 31, the last.
      const std::size_t i = static_cast<std::size_t>((y * h / size) * w + x * w / size);
      std::uint32_t argb = 0;
      const BYTE index = r.pixels[i];
      if (!(has_mask && r.mask[i]) && index < r.palette.size()) {
        // A COLORREF keeps red in its low byte and ARGB keeps blue there, so the two swap:
        // RGB(192, 128, 0) becomes 0xFFC08000.
        const COLORREF c = r.palette[index];
        argb = 0xFF000000u | (static_cast<std::uint32_t>(c & 0xFF) << 16) | (c & 0xFF00) |
               ((c >> 16) & 0xFF);
      }
      out[static_cast<std::size_t>(y * size + x)] = argb;
    }
  }
  return out;
}

std::vector<ShownWindow> DescribeShownWindows() {
  Core& core = Core::Get();
  std::vector<ShownWindow> shown;
  for (HWND h : core.z_order()) {
    Window* t = core.Find(h);
    if (!t || !(t->style & WS_VISIBLE) || !t->surface) continue;
    ShownWindow s;
    s.id = reinterpret_cast<std::uintptr_t>(h);
    // The owner may be a child window, so its top-level window is reported; an owner no longer
    // found leaves the field at its default.
    if (Window* o = t->owner ? core.Find(t->owner) : nullptr) {
      s.owner = reinterpret_cast<std::uintptr_t>(core.TopLevelOf(o)->handle);
    }
    s.surface = t->surface;
    s.col = t->screen_col;
    s.row = t->screen_row;
    s.x = t->rect.left;
    s.y = t->rect.top;
    s.caption = standin::AnsiToUtf8(t->text);
    s.active = core.active() == h;
    s.foreground = core.foreground();
    s.enabled = !(t->style & WS_DISABLED);
    s.iconic = t->iconic;
    // The caret is reported only while its owner exists and has the focus.
    if (t->caret_owner && core.Find(t->caret_owner) && HasFocus(t->caret_owner)) {
      s.caret_x = t->caret.left;
      s.caret_y = t->caret.top;
      s.caret_height = t->caret.height();
    }
    const NonClient nc = core.NonClientOf(t);
    s.framed = nc.left > 0;
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so both must be present; a border
    // alone does not make a caption.
    s.captioned = nc.top > 0 && (t->style & WS_CAPTION) == WS_CAPTION;
    s.system_menu = s.captioned && (t->style & WS_SYSMENU);
    s.menu_picture = core.CaptionHasPicture(t);
    if (s.system_menu) {
      HMENU menu = EnsureSystemMenu(t);
      s.close_greyed = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED);
    }
    HICON icon = t->icon_small ? t->icon_small : t->icon_big;
    if (icon) {
      s.icon_argb = IconArgb(icon, 16);
      if (!s.icon_argb.empty()) s.icon_size = 16;
    }
    // Small and large pictures each fall back to the other icon when their own is not set.
    if (HICON big = t->icon_big ? t->icon_big : t->icon_small) {
      s.icon32_argb = IconArgb(big, 32);
      s.icon48_argb = IconArgb(big, 48);
    }
    shown.push_back(std::move(s));
  }
  return shown;
}

}  // namespace refit::platform::ui
