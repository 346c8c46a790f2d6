// The "ListBox" class: entries of ANSI text with item data; LBS_SORT keeps them in order as
// they are added, LBS_NOSEL allows no selection (the keys then scroll), LBS_NOTIFY sends
// LBN_SELCHANGE and LBN_DBLCLK on the user's changes. A border frames the entries when there
// is room, and a scroll bar shows in the right column when they do not all fit.
//
// One file, as one control class: its data, layout, painting, one handler per message and
// its script actions.
#include "list_box.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "afx_string.h"
#include "core.h"
#include "standin_system.h"

namespace refit::platform::ui {

namespace {

struct Entry {
  std::string text;  // ANSI
  ULONG_PTR data = 0;
  bool selected = false;  // multiple-selection boxes
};

struct ListData {
  std::vector<Entry> entries;
  int cur = -1;    // the selected entry of a single-selection box
  int caret = 0;   // the entry with the focus rectangle
  int anchor = 0;  // where a range of a multiple-selection box starts (Shift)
  int top = 0;     // the first entry shown
  int extent = 0;  // horizontal extent in pixels, kept for LB_GETHORIZONTALEXTENT
  int wheel = 0;   // wheel movement short of a notch, in WHEEL_DELTA units
};

ListData* Data(HWND hwnd) {
  auto* d = WindowData<ListData>(hwnd);
  if (!d) {
    SetWindowData(hwnd, std::make_shared<ListData>());
    d = WindowData<ListData>(hwnd);
  }
  return d;
}

DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}
bool NoSel(HWND hwnd) {
  return (StyleOf(hwnd) & LBS_NOSEL) != 0;
}
bool Multi(HWND hwnd) {
  return (StyleOf(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// Order of a sorted list: case is ignored; punctuation and symbols come before digits, digits
// before letters, and multibyte characters after all single-byte ones, in code-page order.
int SortClass(unsigned char c) {
  if (c >= 0x80) return 3;
  if (c >= '0' && c <= '9') return 1;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 2;
  return 0;
}

}  // namespace

int CompareListText(std::string_view a, std::string_view b) {
  std::string ua(a);
  std::string ub(b);
  MbcsUpperInPlace(ua.data(), ua.size());
  MbcsUpperInPlace(ub.data(), ub.size());
  const std::size_t n = std::min(ua.size(), ub.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(ua[i]);
    const auto y = static_cast<unsigned char>(ub[i]);
    if (x == y) continue;
    const int cx = SortClass(x);
    const int cy = SortClass(y);
    if (cx != cy) return cx < cy ? -1 : 1;
    return x < y ? -1 : 1;
  }
  if (ua.size() == ub.size()) return 0;
  return ua.size() < ub.size() ? -1 : 1;
}

namespace {

// Where the parts of a list lie, in pixels of its surface.
struct Layout {
  SurfaceMetrics metrics;
  PixelRect client;
  PixelRect items;  // where the entries are drawn
  PixelRect bar;    // the scroll bar, when `scroll`
  int rows = 1;     // entries that fit whole
  bool frame = false;
  bool scroll = false;
};

// The height of a vertical scroll bar's arrow: the thickness of a horizontal bar
// (SM_CYVSCROLL), square on pixels, one row on cells.
int ArrowHeight(const SurfaceMetrics& m) {
  return m.hscroll_size;
}

Layout LayoutOf(HWND hwnd, const ListData& d) {
  Layout l;
  {
    // The client area's size on the surface and its metrics, also outside painting.
    HDC dc = GetDC(hwnd);
    Painter p(dc);
    l.metrics = p.metrics();
    l.client = p.client();
    ReleaseDC(hwnd, dc);
  }
  const SurfaceMetrics& m = l.metrics;
  l.items = l.client;
  if ((StyleOf(hwnd) & WS_BORDER) && l.client.height() >= 3 * m.edge_y &&
      l.client.width() >= 3 * m.edge_x) {
    l.frame = true;
    l.items = PixelRect{m.edge_x, m.edge_y, l.client.right - m.edge_x, l.client.bottom - m.edge_y};
  }
  l.rows = std::max(1, l.items.height() / m.line_height);
  if ((StyleOf(hwnd) & WS_VSCROLL) && static_cast<int>(d.entries.size()) > l.rows &&
      l.items.width() > m.scroll_size) {
    l.scroll = true;
    l.items.right -= m.scroll_size;
    l.bar = PixelRect{l.items.right, l.items.top, l.items.right + m.scroll_size, l.items.bottom};
  }
  return l;
}

void EnsureVisible(HWND hwnd, ListData& d, int index) {
  const int rows = LayoutOf(hwnd, d).rows;
  if (index < d.top) d.top = index;
  if (index >= d.top + rows) d.top = index - rows + 1;
  const int max_top = std::max(0, static_cast<int>(d.entries.size()) - rows);
  d.top = std::clamp(d.top, 0, max_top);
}

void ClampTop(HWND hwnd, ListData& d) {
  const int rows = LayoutOf(hwnd, d).rows;
  const int max_top = std::max(0, static_cast<int>(d.entries.size()) - rows);
  d.top = std::clamp(d.top, 0, max_top);
}

void Changed(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
}

// A multiple-selection box: the entries from the anchor to `index` are taken into the
// selection (Shift with a click or a key), or every entry (Ctrl+A) when `index` is -1; the
// caret moves to `index` and the anchor stays.
void UserSelectRange(HWND hwnd, int index) {
  ListData* d = Data(hwnd);
  const int n = static_cast<int>(d->entries.size());
  if (n == 0 || NoSel(hwnd)) return;
  int from = 0;
  int to = n - 1;
  if (index >= 0) {
    index = std::clamp(index, 0, n - 1);
    d->caret = index;
    EnsureVisible(hwnd, *d, index);
    from = std::min(std::clamp(d->anchor, 0, n - 1), index);
    to = std::max(std::clamp(d->anchor, 0, n - 1), index);
  }
  bool changed = false;
  for (int i = from; i <= to; ++i) {
    Entry& e = d->entries[static_cast<std::size_t>(i)];
    changed = changed || !e.selected;
    e.selected = true;
  }
  Changed(hwnd);
  if (changed && (StyleOf(hwnd) & LBS_NOTIFY)) NotifyParentCommand(hwnd, LBN_SELCHANGE);
}

// The user moved the selection (or, without selection, the view) to `index`.
void UserSelect(HWND hwnd, int index, bool notify_dblclk = false) {
  ListData* d = Data(hwnd);
  const int n = static_cast<int>(d->entries.size());
  if (n == 0) return;
  index = std::clamp(index, 0, n - 1);
  d->caret = index;
  EnsureVisible(hwnd, *d, index);
  bool changed = false;
  if (!NoSel(hwnd)) {
    if (Multi(hwnd)) {
      d->entries[static_cast<std::size_t>(index)].selected =
          !d->entries[static_cast<std::size_t>(index)].selected;
      d->anchor = index;
      changed = true;
    } else if (d->cur != index) {
      d->cur = index;
      changed = true;
    }
  }
  Changed(hwnd);
  const bool notify = (StyleOf(hwnd) & LBS_NOTIFY) != 0;
  if (changed && notify) NotifyParentCommand(hwnd, LBN_SELCHANGE);
  if (notify_dblclk && notify && W(hwnd)) NotifyParentCommand(hwnd, LBN_DBLCLK);
}

// The scroll bar: a track, the arrows at its ends and the thumb where the first entry shown
// lies among all of them (a thumb the size of the part shown on pixels, one row on cells).
void PaintScrollBar(DrawingSurface& s, const Layout& l, const ListData& d, CellAttr attr) {
  const SurfaceMetrics& m = l.metrics;
  const PixelRect& bar = l.bar;
  s.DrawFrameControl(bar, FrameKind::kScrollTrack, 0, attr);
  const int arrow = ArrowHeight(m);
  if (bar.height() < 3 * arrow) return;
  s.DrawFrameControl(PixelRect{bar.left, bar.top, bar.right, bar.top + arrow}, FrameKind::kScrollUp,
                     0, attr);
  s.DrawFrameControl(PixelRect{bar.left, bar.bottom - arrow, bar.right, bar.bottom},
                     FrameKind::kScrollDown, 0, attr);
  const int n = static_cast<int>(d.entries.size());
  const int track = bar.height() - 2 * arrow;
  int thumb = arrow;
  if (!m.cells) thumb = std::clamp(track * l.rows / std::max(1, n), arrow / 2, track);
  const int max_top = std::max(1, n - l.rows);
  int offset = (track - thumb) * std::min(d.top, max_top) / max_top;
  // The cells move the thumb a whole row at a time.
  if (m.cells) offset -= offset % arrow;
  const int y = bar.top + arrow + offset;
  s.DrawFrameControl(PixelRect{bar.left, y, bar.right, y + thumb}, FrameKind::kScrollThumb, 0,
                     attr);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  Painter p(hdc);
  ListData* d = Data(hwnd);
  if (p.valid()) {
    DrawingSurface& s = p.surface();
    const bool focused = HasFocus(hwnd);
    const CellAttr field = ControlAttr(hwnd, CellRole::kField);
    s.FillRect(p.client(), field);
    ClampTop(hwnd, *d);
    const Layout l = LayoutOf(hwnd, *d);
    const SurfaceMetrics& m = l.metrics;
    if (l.frame) {
      CellAttr frame{CellRole::kFrame, field.flags};
      if (focused) frame.flags |= kCellFocused;
      s.DrawEdge(l.client, EdgeKind::kSunken, frame);
    }
    const int n = static_cast<int>(d->entries.size());
    // A list of several selected entries shows every one of them in the selection's look; the
    // entry with the caret has the focus rectangle, on cells also a mark in a column of its own.
    const bool multi = Multi(hwnd) && !NoSel(hwnd);
    const int mark = multi && m.cells && l.items.width() > 2 * m.char_width ? m.char_width : 0;
    for (int r = 0; l.items.top + r * m.line_height < l.items.bottom; ++r) {
      const int i = d->top + r;
      if (i >= n) break;
      const Entry& e = d->entries[static_cast<std::size_t>(i)];
      CellAttr a = field;
      const bool selected = Multi(hwnd) ? e.selected : (i == d->cur);
      if (selected && !NoSel(hwnd)) a.role = CellRole::kSelection;
      if (focused && (i == d->caret || (multi && selected)) && !NoSel(hwnd)) {
        a.flags |= kCellFocused;
      }
      const int y = l.items.top + r * m.line_height;
      const PixelRect line{l.items.left, y, l.items.right,
                           std::min(l.items.bottom, y + m.line_height)};
      s.FillRect(line, a);
      if (mark && focused && i == d->caret) s.DrawText(line.left, y, TextRun{U">", a}, mark);
      // The text a small margin inside the item; the selection and focus cover the whole line.
      const int indent = mark + m.item_margin;
      s.DrawText(line.left + indent, y, TextRun{AnsiToCells(e.text), a}, line.width() - indent);
      if (focused && i == d->caret && !NoSel(hwnd)) s.DrawFocusRect(line);
    }
    if (n == 0 && focused && !NoSel(hwnd) && !m.cells && l.items.height() >= m.line_height) {
      // An empty list with the focus shows it where its first entry would be, as Windows does.
      s.DrawFocusRect(
          PixelRect{l.items.left, l.items.top, l.items.right, l.items.top + m.line_height});
    }
    if (l.scroll) PaintScrollBar(s, l, *d, CellAttr{CellRole::kFrame, field.flags});
  }
  EndPaint(hwnd, &ps);
}

int AddEntry(HWND hwnd, std::string text, int at) {
  ListData* d = Data(hwnd);
  int index;
  if (at < 0 && (StyleOf(hwnd) & LBS_SORT)) {
    // After every entry that sorts equal, so equal entries keep the order they came in.
    auto it = std::upper_bound(
        d->entries.begin(), d->entries.end(), text,
        [](const std::string& t, const Entry& e) { return CompareListText(t, e.text) < 0; });
    index = static_cast<int>(it - d->entries.begin());
  } else if (at < 0 || at > static_cast<int>(d->entries.size())) {
    index = static_cast<int>(d->entries.size());
  } else {
    index = at;
  }
  d->entries.insert(d->entries.begin() + index, Entry{std::move(text), 0, false});
  if (d->cur >= index) ++d->cur;
  Changed(hwnd);
  return index;
}

bool ValidIndex(const ListData& d, WPARAM index) {
  return static_cast<std::size_t>(index) < d.entries.size();
}

int FindEntry(const ListData& d, int start, const std::string& text, bool exact) {
  const int n = static_cast<int>(d.entries.size());
  if (n == 0) return static_cast<int>(LB_ERR);
  if (start < -1 || start >= n) start = -1;
  for (int k = 1; k <= n; ++k) {
    const int i = (start + k) % n;
    const std::string& e = d.entries[static_cast<std::size_t>(i)].text;
    if (exact) {
      if (MbcsCompareNoCase(e.c_str(), text.c_str()) == 0) return i;
    } else if (e.size() >= text.size() &&
               MbcsCompareNoCase(e.substr(0, text.size()).c_str(), text.c_str()) == 0) {
      return i;
    }
  }
  return static_cast<int>(LB_ERR);
}

}  // namespace

// ---- Message handlers: one per message (or family of messages) that ListBoxProc dispatches ----

namespace {

LRESULT OnDeleteString(HWND hwnd, WPARAM wparam) {
  ListData* d = Data(hwnd);
  if (!ValidIndex(*d, wparam)) return LB_ERR;
  const int i = static_cast<int>(wparam);
  d->entries.erase(d->entries.begin() + i);
  if (d->cur == i) d->cur = -1;
  if (d->cur > i) --d->cur;
  d->caret = std::min(d->caret, std::max(0, static_cast<int>(d->entries.size()) - 1));
  Changed(hwnd);
  return static_cast<LRESULT>(d->entries.size());
}

LRESULT OnResetContent(HWND hwnd) {
  ListData* d = Data(hwnd);
  d->entries.clear();
  d->cur = -1;
  d->caret = 0;
  d->top = 0;
  Changed(hwnd);
  return 0;
}

LRESULT OnGetText(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  ListData* d = Data(hwnd);
  if (!ValidIndex(*d, wparam) || !lparam) return LB_ERR;
  const std::string& t = d->entries[wparam].text;
  std::memcpy(reinterpret_cast<char*>(lparam), t.c_str(), t.size() + 1);
  return static_cast<LRESULT>(t.size());
}

LRESULT OnGetTextLen(HWND hwnd, WPARAM wparam) {
  ListData* d = Data(hwnd);
  if (!ValidIndex(*d, wparam)) return LB_ERR;
  return static_cast<LRESULT>(d->entries[wparam].text.size());
}

LRESULT OnGetItemData(HWND hwnd, WPARAM wparam) {
  ListData* d = Data(hwnd);
  if (!ValidIndex(*d, wparam)) return LB_ERR;
  return static_cast<LRESULT>(d->entries[wparam].data);
}

LRESULT OnSetItemData(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  ListData* d = Data(hwnd);
  if (!ValidIndex(*d, wparam)) return LB_ERR;
  d->entries[wparam].data = static_cast<ULONG_PTR>(lparam);
  return 0;
}

LRESULT OnGetCurSel(HWND hwnd) {
  ListData* d = Data(hwnd);
  if (Multi(hwnd)) return d->entries.empty() ? LB_ERR : d->caret;
  return d->cur < 0 ? LB_ERR : d->cur;
}

LRESULT OnSetCurSel(HWND hwnd, WPARAM wparam) {
  ListData* d = Data(hwnd);
  if (NoSel(hwnd) || Multi(hwnd)) return LB_ERR;
  const int i = static_cast<int>(static_cast<LONG_PTR>(wparam));
  if (i < 0 || i >= static_cast<int>(d->entries.size())) {
    d->cur = -1;
    Changed(hwnd);
    return LB_ERR;
  }
  d->cur = i;
  d->caret = i;
  EnsureVisible(hwnd, *d, i);
  Changed(hwnd);
  return i;
}

LRESULT OnGetSel(HWND hwnd, WPARAM wparam) {
  ListData* d = Data(hwnd);
  if (!ValidIndex(*d, wparam)) return LB_ERR;
  if (Multi(hwnd)) return d->entries[wparam].selected ? 1 : 0;
  return static_cast<int>(wparam) == d->cur ? 1 : 0;
}

LRESULT OnSetSel(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  ListData* d = Data(hwnd);
  if (!Multi(hwnd)) return LB_ERR;
  const int i = static_cast<int>(lparam);
  if (i == -1) {
    for (Entry& e : d->entries) e.selected = wparam != 0;
  } else if (i >= 0 && i < static_cast<int>(d->entries.size())) {
    d->entries[static_cast<std::size_t>(i)].selected = wparam != 0;
  } else {
    return LB_ERR;
  }
  Changed(hwnd);
  return 0;
}

LRESULT OnGetSelCount(HWND hwnd) {
  ListData* d = Data(hwnd);
  if (!Multi(hwnd)) return LB_ERR;
  return std::count_if(d->entries.begin(), d->entries.end(),
                       [](const Entry& e) { return e.selected; });
}

LRESULT OnGetSelItems(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  ListData* d = Data(hwnd);
  if (!Multi(hwnd) || !lparam) return LB_ERR;
  auto* out = reinterpret_cast<int*>(lparam);
  int n = 0;
  for (std::size_t i = 0; i < d->entries.size() && n < static_cast<int>(wparam); ++i) {
    if (d->entries[i].selected) out[n++] = static_cast<int>(i);
  }
  return n;
}

LRESULT OnSetTopIndex(HWND hwnd, WPARAM wparam) {
  ListData* d = Data(hwnd);
  if (!ValidIndex(*d, wparam) && !(wparam == 0 && d->entries.empty())) return LB_ERR;
  d->top = static_cast<int>(wparam);
  ClampTop(hwnd, *d);
  Changed(hwnd);
  return 0;
}

LRESULT OnSetCaretIndex(HWND hwnd, WPARAM wparam) {
  ListData* d = Data(hwnd);
  if (!ValidIndex(*d, wparam)) return LB_ERR;
  d->caret = static_cast<int>(wparam);
  EnsureVisible(hwnd, *d, d->caret);
  Changed(hwnd);
  return 0;
}

LRESULT OnFindString(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ListData* d = Data(hwnd);
  const std::string text = lparam ? reinterpret_cast<const char*>(lparam) : "";
  const int i = FindEntry(*d, static_cast<int>(static_cast<LONG_PTR>(wparam)), text,
                          message == LB_FINDSTRINGEXACT);
  if (message == LB_SELECTSTRING && i >= 0) {
    if (NoSel(hwnd) || Multi(hwnd)) return LB_ERR;
    d->cur = i;
    d->caret = i;
    EnsureVisible(hwnd, *d, i);
    Changed(hwnd);
  }
  return i;
}

LRESULT OnKeyDown(HWND hwnd, WPARAM wparam) {
  ListData* d = Data(hwnd);
  const int n = static_cast<int>(d->entries.size());
  if (n == 0) return 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  if (Multi(hwnd) && wparam == 'A' && GetKeyState(VK_CONTROL) < 0 && !shift) {
    UserSelectRange(hwnd, -1);
    return 0;
  }
  const int rows = LayoutOf(hwnd, *d).rows;
  // A single-selection list without a selection moves onto the entry with the caret first;
  // a multiple-selection list always moves its caret.
  const int from = NoSel(hwnd) ? d->top : (Multi(hwnd) || d->cur >= 0) ? d->caret : d->caret - 1;
  int to;
  switch (wparam) {
    case VK_UP:
      to = from - 1;
      break;
    case VK_DOWN:
      to = from + 1;
      break;
    case VK_PRIOR:
      to = from - rows;
      break;
    case VK_NEXT:
      to = from + rows;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = n - 1;
      break;
    default:
      return 0;
  }
  if (NoSel(hwnd)) {
    // Nothing can be selected: the keys scroll the entries.
    d->top = to;
    if (wparam == VK_END) d->top = n - rows;
    ClampTop(hwnd, *d);
    Changed(hwnd);
    return 0;
  }
  if (Multi(hwnd)) {
    // The arrows move the caret; with Shift they take in the entries from the anchor.
    if (shift) {
      UserSelectRange(hwnd, to);
      return 0;
    }
    d->caret = std::clamp(to, 0, n - 1);
    EnsureVisible(hwnd, *d, d->caret);
    Changed(hwnd);
    return 0;
  }
  UserSelect(hwnd, to);
  return 0;
}

LRESULT OnChar(HWND hwnd, WPARAM wparam) {
  ListData* d = Data(hwnd);
  // Space toggles the entry with the focus rectangle of a multiple-selection list.
  if (wparam == ' ' && Multi(hwnd) && !d->entries.empty()) {
    if (GetKeyState(VK_SHIFT) < 0) {
      UserSelectRange(hwnd, d->caret);
    } else {
      UserSelect(hwnd, d->caret);
    }
    return 0;
  }
  if (wparam < 0x21 || wparam >= 0x80 || d->entries.empty()) return 0;
  const std::string prefix(1, static_cast<char>(wparam));
  const int i = FindEntry(*d, NoSel(hwnd) ? d->top : d->caret, prefix, false);
  if (i >= 0) {
    if (NoSel(hwnd)) {
      d->top = i;
      ClampTop(hwnd, *d);
      Changed(hwnd);
    } else {
      UserSelect(hwnd, i);
    }
  }
  return 0;
}

LRESULT OnLButtonDown(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  SetFocus(hwnd);
  if (!W(hwnd)) return 0;
  ListData* d = Data(hwnd);
  POINT at{0, 0};
  {
    // The click on the surface: on cells the top-left corner of the cell clicked.
    HDC dc = GetDC(hwnd);
    at = Painter(dc).PointFromClient(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
    ReleaseDC(hwnd, dc);
  }
  const Layout l = LayoutOf(hwnd, *d);
  const int line_height = l.metrics.line_height;
  if (l.scroll && at.x >= l.bar.left && at.x < l.bar.right) {
    const int arrow = ArrowHeight(l.metrics);
    if (at.y < l.bar.top + arrow) {
      d->top -= 1;
    } else if (at.y >= l.bar.bottom - arrow) {
      d->top += 1;
    } else {
      // A page towards the half of the bar clicked.
      d->top += ((at.y - l.bar.top) / line_height < l.rows / 2) ? -l.rows : l.rows;
    }
    ClampTop(hwnd, *d);
    Changed(hwnd);
    return 0;
  }
  if (at.y < l.items.top || at.y >= l.items.bottom) return 0;
  const int i = d->top + (at.y - l.items.top) / line_height;
  if (i >= static_cast<int>(d->entries.size())) return 0;
  if (Multi(hwnd) && (wparam & MK_SHIFT)) {
    // Shift+click takes in the entries from the anchor; a click or Ctrl+click toggles one.
    UserSelectRange(hwnd, i);
    return 0;
  }
  UserSelect(hwnd, i, message == WM_LBUTTONDBLCLK);
  return 0;
}

// The wheel scrolls the entries (three a notch, no more than a page), not the selection.
LRESULT OnMouseWheel(HWND hwnd, WPARAM wparam) {
  ListData* d = Data(hwnd);
  d->wheel += GET_WHEEL_DELTA_WPARAM(wparam);
  const int notches = d->wheel / WHEEL_DELTA;
  if (notches == 0) return 0;
  d->wheel -= notches * WHEEL_DELTA;
  const int step = std::min(3, LayoutOf(hwnd, *d).rows);
  const int before = d->top;
  d->top -= notches * step;
  ClampTop(hwnd, *d);
  if (d->top != before) Changed(hwnd);
  return 0;
}

}  // namespace

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      Data(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
      return AddEntry(hwnd, lparam ? reinterpret_cast<const char*>(lparam) : "", -1);
    case LB_INSERTSTRING:
      return AddEntry(hwnd, lparam ? reinterpret_cast<const char*>(lparam) : "",
                      static_cast<int>(wparam));
    case LB_DELETESTRING:
      return OnDeleteString(hwnd, wparam);
    case LB_RESETCONTENT:
      return OnResetContent(hwnd);
    case LB_GETCOUNT:
      return static_cast<LRESULT>(Data(hwnd)->entries.size());
    case LB_GETTEXT:
      return OnGetText(hwnd, wparam, lparam);
    case LB_GETTEXTLEN:
      return OnGetTextLen(hwnd, wparam);
    case LB_GETITEMDATA:
      return OnGetItemData(hwnd, wparam);
    case LB_SETITEMDATA:
      return OnSetItemData(hwnd, wparam, lparam);
    case LB_GETCURSEL:
      return OnGetCurSel(hwnd);
    case LB_SETCURSEL:
      return OnSetCurSel(hwnd, wparam);
    case LB_GETSEL:
      return OnGetSel(hwnd, wparam);
    case LB_SETSEL:
      return OnSetSel(hwnd, wparam, lparam);
    case LB_GETSELCOUNT:
      return OnGetSelCount(hwnd);
    case LB_GETSELITEMS:
      return OnGetSelItems(hwnd, wparam, lparam);
    case LB_GETTOPINDEX:
      return Data(hwnd)->top;
    case LB_SETTOPINDEX:
      return OnSetTopIndex(hwnd, wparam);
    case LB_GETCARETINDEX:
      return Data(hwnd)->caret;
    case LB_SETCARETINDEX:
      return OnSetCaretIndex(hwnd, wparam);
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING:
      return OnFindString(hwnd, message, wparam, lparam);
    case LB_GETHORIZONTALEXTENT:
      return Data(hwnd)->extent;
    case LB_SETHORIZONTALEXTENT:
      Data(hwnd)->extent = static_cast<int>(wparam);
      return 0;
    case WM_KEYDOWN:
      return OnKeyDown(hwnd, wparam);
    case WM_CHAR:
      return OnChar(hwnd, wparam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return OnLButtonDown(hwnd, message, wparam, lparam);
    case WM_MOUSEWHEEL:
      return OnMouseWheel(hwnd, wparam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Changed(hwnd);
      if (StyleOf(hwnd) & LBS_NOTIFY) {
        NotifyParentCommand(hwnd, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      }
      return 0;
    case WM_ENABLE:
      Changed(hwnd);
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

ActionOutcome ListBoxAction(HWND hwnd, const ScriptAction& action) {
  ListData* d = Data(hwnd);
  const std::string id = std::to_string(GetDlgCtrlID(hwnd));
  const std::string text = ActionTextAnsi(action);
  auto find_exact = [&]() {
    for (std::size_t i = 0; i < d->entries.size(); ++i) {
      if (d->entries[i].text == text) return static_cast<int>(i);
    }
    return -1;
  };
  if (action.verb == "select" || action.verb == "dblclick") {
    if (NoSel(hwnd) && action.verb == "select") {
      return ActionOutcome::Failed("list box " + id + " lets nothing be selected");
    }
    const int i = find_exact();
    if (i < 0)
      return ActionOutcome::Failed("list box " + id + " has no entry \"" + action.text + "\"");
    SetFocus(hwnd);
    if (!W(hwnd)) return ActionOutcome::Done();
    UserSelect(hwnd, i, action.verb == "dblclick");
    return ActionOutcome::Done();
  }
  if (action.verb == "expect-count") {
    const std::string want = action.words.size() > 1 ? action.words[1] : "";
    if (want != std::to_string(d->entries.size())) {
      return ActionOutcome::Failed("list box " + id + " holds " +
                                   std::to_string(d->entries.size()) + " entries");
    }
    return ActionOutcome::Done();
  }
  if (action.verb == "expect-item") {
    // expect-item ID INDEX TEXT
    if (action.words.size() < 2) return ActionOutcome::Failed("expects an index");
    char* end = nullptr;
    const long i = std::strtol(action.words[1].c_str(), &end, 10);
    if (!end || *end) return ActionOutcome::Failed("expects an index");
    std::string want;
    const std::size_t skip = action.words[0].size() + 1 + action.words[1].size() + 1;
    if (action.rest.size() > skip) want = action.rest.substr(skip);
    if (i < 0 || i >= static_cast<long>(d->entries.size())) {
      return ActionOutcome::Failed("list box " + id + " has no entry " + std::to_string(i) +
                                   " (it holds " + std::to_string(d->entries.size()) + ")");
    }
    const std::string& have = d->entries[static_cast<std::size_t>(i)].text;
    if (have != standin::Utf8ToAnsi(want)) {
      return ActionOutcome::Failed("entry " + std::to_string(i) + " of list box " + id + " is \"" +
                                   standin::AnsiToUtf8(have) + "\"");
    }
    return ActionOutcome::Done();
  }
  if (action.verb == "expect-selected") {
    const std::string have =
        d->cur >= 0 ? d->entries[static_cast<std::size_t>(d->cur)].text : std::string();
    if (have != text) {
      return ActionOutcome::Failed("list box " + id + " has \"" + standin::AnsiToUtf8(have) +
                                   "\" selected");
    }
    return ActionOutcome::Done();
  }
  return ActionOutcome::NotSupported();
}

}  // namespace refit::platform::ui
