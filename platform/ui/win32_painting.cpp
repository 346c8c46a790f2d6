// The Win32 painting calls over the core: invalidation and WM_PAINT (InvalidateRect,
// BeginPaint, ...), device contexts (GetDC, SelectObject, the text colours), system colours and
// brushes, FillRect, TextOutA, DrawTextA with its ellipses, GetSystemMetrics.
#include <algorithm>
#include <cstring>
#include <string>

#include "core.h"
#include "standin_system.h"

// ---- Win32 painting ----

using refit::platform::CellAttr;
using refit::platform::CellRole;
using refit::platform::ui::Core;
using refit::platform::ui::W;
using refit::platform::ui::Window;

namespace {

// The classic colour scheme; the grid shows roles rather than colours.
COLORREF SysColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR:
      return RGB(192, 192, 192);
    case COLOR_BACKGROUND:
      return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION:
      return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTION:
      return RGB(128, 128, 128);
    case COLOR_MENU:
      return RGB(192, 192, 192);
    case COLOR_WINDOW:
      return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME:
      return RGB(0, 0, 0);
    case COLOR_MENUTEXT:
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_INFOTEXT:
      return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT:
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_BTNHIGHLIGHT:
      return RGB(255, 255, 255);
    case COLOR_HIGHLIGHT:
      return RGB(0, 0, 128);
    case COLOR_BTNFACE:
    case COLOR_3DLIGHT:
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER:
      return RGB(192, 192, 192);
    case COLOR_BTNSHADOW:
    case COLOR_GRAYTEXT:
      return RGB(128, 128, 128);
    case COLOR_INACTIVECAPTIONTEXT:
      return RGB(192, 192, 192);
    case COLOR_3DDKSHADOW:
      return RGB(0, 0, 0);
    case COLOR_INFOBK:
      return RGB(255, 255, 225);
    case COLOR_APPWORKSPACE:
      return RGB(128, 128, 128);
    default:
      return 0;
  }
}

// Brushes are colours: a handle per colour, kept for the life of the process.
std::map<HBRUSH, COLORREF>& Brushes() {
  static auto* brushes = new std::map<HBRUSH, COLORREF>();
  return *brushes;
}

HBRUSH BrushFor(COLORREF color) {
  for (auto& [h, c] : Brushes()) {
    if (c == color) return h;
  }
  HBRUSH h = reinterpret_cast<HBRUSH>(Core::Get().NextHandle());
  Brushes()[h] = color;
  return h;
}

CellRole RoleForColor(COLORREF color) {
  if (color == SysColor(COLOR_BACKGROUND)) return CellRole::kDesktop;
  if (color == SysColor(COLOR_WINDOW)) return CellRole::kField;
  if (color == SysColor(COLOR_HIGHLIGHT)) return CellRole::kSelection;
  return CellRole::kFace;
}

// Client pixel rectangle -> client cells of the DC's window.
refit::platform::ui::CellRect CellsOfRect(HDC hdc, const RECT& r) {
  Core& core = Core::Get();
  const refit::platform::ui::DcRecord* dc = core.FindDc(hdc);
  if (!dc) return {};
  Window* w = W(dc->hwnd);
  if (!w) return {};
  refit::platform::ui::CellRect base = refit::platform::ui::ClientCellsInTop(w);
  POINT off = refit::platform::ui::ClientOffsetInTop(w);
  using refit::platform::ui::CellColAt;
  using refit::platform::ui::CellRowAt;
  const int c0 = CellColAt(off.x + r.left) - base.col;
  const int c1 = CellColAt(off.x + r.right) - base.col;
  const int r0 = CellRowAt(off.y + r.top) - base.row;
  const int r1 = CellRowAt(off.y + r.bottom) - base.row;
  return refit::platform::ui::CellRect{c0, r0, std::max(0, c1 - c0), std::max(0, r1 - r0)};
}

}  // namespace

namespace refit::platform::ui {
void FillRectColor(HDC hdc, const RECT& rect, COLORREF color) {
  Painter p(hdc);
  p.Fill(CellsOfRect(hdc, rect), U' ', CellAttr{RoleForColor(color), 0});
}
}  // namespace refit::platform::ui

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL erase) {
  Core& core = Core::Get();
  if (!hwnd) {
    for (HWND h : core.z_order()) core.Invalidate(W(h), erase != FALSE);
    return TRUE;
  }
  Window* w = W(hwnd);
  if (!w) return FALSE;
  core.Invalidate(w, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  Window* w = W(hwnd);
  if (!w) return FALSE;
  w->needs_paint = false;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  Core& core = Core::Get();
  Window* w = W(hwnd);
  if (!w) return FALSE;
  if (!core.IsVisibleChain(w)) return TRUE;
  Window* top = core.TopLevelOf(w);
  if (top->needs_paint && top != w) {
    // The frame first, so the window appears whole.
    core.PaintPending(top);
  } else {
    core.PaintPending(w);
  }
  core.Compose();
  core.Flush(false);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT*, void*, UINT flags) {
  if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, nullptr, (flags & RDW_ERASE) ? TRUE : FALSE);
  if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  Core& core = Core::Get();
  Window* w = W(hwnd);
  if (!w) return nullptr;
  HDC hdc = core.NewDc(hwnd, true);
  const bool erase = w->erase;
  w->needs_paint = false;
  w->erase = false;
  BOOL erased = FALSE;
  if (erase)
    erased = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? TRUE : FALSE;
  if (paint) {
    *paint = PAINTSTRUCT{};
    paint->hdc = hdc;
    paint->fErase = erase && !erased;
    if ((w = W(hwnd))) paint->rcPaint = RECT{0, 0, w->client.cx, w->client.cy};
  }
  return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  Core::Get().ReleaseDc(paint->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (hwnd && !W(hwnd)) return nullptr;
  return Core::Get().NewDc(hwnd, false);
}

int ReleaseDC(HWND, HDC hdc) {
  return Core::Get().ReleaseDc(hdc) ? 1 : 0;
}

HWND WindowFromDC(HDC hdc) {
  const refit::platform::ui::DcRecord* dc = Core::Get().FindDc(hdc);
  return dc ? dc->hwnd : nullptr;
}

DWORD GetSysColor(int index) {
  return SysColor(index);
}

HBRUSH GetSysColorBrush(int index) {
  return BrushFor(SysColor(index));
}

HGDIOBJ GetStockObject(int index) {
  switch (index) {
    case WHITE_BRUSH:
      return BrushFor(RGB(255, 255, 255));
    case LTGRAY_BRUSH:
      return BrushFor(RGB(192, 192, 192));
    case GRAY_BRUSH:
      return BrushFor(RGB(128, 128, 128));
    case BLACK_BRUSH:
      return BrushFor(RGB(0, 0, 0));
    case DEFAULT_GUI_FONT:
    case SYSTEM_FONT: {
      static HFONT font = Core::Get().NewFont({"System", 9, 0, 1});
      return font;
    }
    default:
      return nullptr;
  }
}

HBRUSH CreateSolidBrush(COLORREF color) {
  return BrushFor(color);
}

BOOL DeleteObject(HGDIOBJ) {
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  Core& core = Core::Get();
  refit::platform::ui::DcRecord* dc = core.FindDc(hdc);
  if (!dc) return nullptr;
  HFONT font = static_cast<HFONT>(object);
  if (core.IsFont(font)) {
    HFONT old = dc->font;
    dc->font = font;
    return old ? static_cast<HGDIOBJ>(old) : GetStockObject(SYSTEM_FONT);
  }
  return nullptr;
}

namespace {

// Sets one field of a device context's state and returns what it was, or `missing` for an
// unknown context.
template <typename T>
T ExchangeDcField(HDC hdc, T refit::platform::ui::DcRecord::*field, T value, T missing) {
  refit::platform::ui::DcRecord* dc = refit::platform::ui::Core::Get().FindDc(hdc);
  if (!dc) return missing;
  T old = dc->*field;
  dc->*field = value;
  return old;
}

}  // namespace

int SetBkMode(HDC hdc, int mode) {
  return ExchangeDcField(hdc, &refit::platform::ui::DcRecord::bk_mode, mode, 0);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return ExchangeDcField(hdc, &refit::platform::ui::DcRecord::bk_color, color, COLORREF{CLR_NONE});
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  return ExchangeDcField(hdc, &refit::platform::ui::DcRecord::text_color, color,
                         COLORREF{CLR_NONE});
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  auto it = Brushes().find(brush);
  COLORREF color = it == Brushes().end() ? SysColor(COLOR_BTNFACE) : it->second;
  refit::platform::ui::FillRectColor(hdc, *rect, color);
  return 1;
}

namespace {

CellAttr TextAttrOf(HDC hdc) {
  HWND hwnd = WindowFromDC(hdc);
  Window* w = W(hwnd);
  CellRole role = CellRole::kFace;
  if (w && w->cls->name == "Edit") role = CellRole::kField;
  return refit::platform::ui::ControlAttr(hwnd, role);
}

std::u32string TextArg(LPCSTR text, int length) {
  if (!text) return {};
  std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
  return refit::platform::ui::AnsiToCells(std::string_view(text, n));
}

}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
  refit::platform::ui::Painter p(hdc);
  if (!p.valid()) return FALSE;
  RECT r{x, y, x, y};
  refit::platform::ui::CellRect cells = CellsOfRect(hdc, r);
  p.Text(cells.col, cells.row, TextArg(text, length), TextAttrOf(hdc));
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC, LPCSTR text, int length, SIZE* size) {
  if (!size) return FALSE;
  const int cols = refit::platform::ui::TextColumns(TextArg(text, length));
  *size = SIZE{cols * refit::platform::ui::kCellWidth, refit::platform::ui::kCellHeight};
  return TRUE;
}

namespace {

// A line as drawn, with the index in the source line of each character it shows (-1 for the
// dots of an ellipsis), so that a mnemonic can be found again after shortening.
struct ShownLine {
  std::u32string text;
  std::vector<int> source;
};

ShownLine WholeLine(const std::u32string& line, int first = 0) {
  ShownLine out;
  out.text = line;
  for (std::size_t i = 0; i < line.size(); ++i) out.source.push_back(first + static_cast<int>(i));
  return out;
}

void AppendDots(ShownLine* out, int count) {
  out->text.append(static_cast<std::size_t>(std::max(0, count)), U'.');
  out->source.insert(out->source.end(), static_cast<std::size_t>(std::max(0, count)), -1);
}

// The longest start of `line` (from source index `first`) that fits in `width` columns.
ShownLine Head(const std::u32string& line, int width, int first = 0) {
  ShownLine out;
  int cols = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const int w = std::max(1, refit::platform::CharWidth(line[i]));
    if (cols + w > width) break;
    out.text += line[i];
    out.source.push_back(first + static_cast<int>(i));
    cols += w;
  }
  return out;
}

// Shortens `line` to `width` columns with "..." at the end.
ShownLine EndEllipsis(const std::u32string& line, int width, int first = 0) {
  using refit::platform::ui::TextColumns;
  if (TextColumns(line) <= width) return WholeLine(line, first);
  ShownLine out;
  if (width <= 3) {
    AppendDots(&out, width);
    return out;
  }
  out = Head(line, width - 3, first);
  AppendDots(&out, 3);
  return out;
}

// Shortens a path to `width` columns: the part from its last backslash on stays (backslashes
// that end the path do not count, so a folder path keeps its last folder's name), characters
// before it give way to "...", keeping as much of the start as fits. When even that part is too
// wide, it follows the dots and is cut at its end.
ShownLine PathEllipsis(const std::u32string& line, int width) {
  using refit::platform::ui::TextColumns;
  if (TextColumns(line) <= width) return WholeLine(line);
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] == U'\\') --end;
  const std::size_t slash = end == 0 ? std::u32string::npos : line.rfind(U'\\', end - 1);
  if (slash == std::u32string::npos) return EndEllipsis(line, width);
  const std::u32string tail = line.substr(slash);
  const int tail_cols = TextColumns(tail);
  ShownLine out;
  if (tail_cols + 3 >= width) {
    AppendDots(&out, std::min(3, width));
    const ShownLine rest = EndEllipsis(tail, std::max(0, width - 3), static_cast<int>(slash));
    out.text += rest.text;
    out.source.insert(out.source.end(), rest.source.begin(), rest.source.end());
    return out;
  }
  out = Head(line.substr(0, slash), width - 3 - tail_cols);
  AppendDots(&out, 3);
  const ShownLine rest = WholeLine(tail, static_cast<int>(slash));
  out.text += rest.text;
  out.source.insert(out.source.end(), rest.source.begin(), rest.source.end());
  return out;
}

}  // namespace

int DrawTextExA(HDC hdc, LPSTR text, int length, LPRECT rect, UINT format,
                LPDRAWTEXTPARAMS params) {
  using refit::platform::ui::CellRect;
  using refit::platform::ui::TextColumns;
  if (!text || !rect) return 0;
  std::u32string all = TextArg(text, length);
  const bool prefix = !(format & DT_NOPREFIX);
  refit::platform::ui::PlainLabel plain;
  if (prefix) {
    plain = refit::platform::ui::StripMnemonic(all);
  } else {
    plain.text = all;
  }
  if (format & DT_HIDEPREFIX) plain.mnemonic = -1;
  CellRect cells = CellsOfRect(hdc, *rect);
  const int width = std::max(0, cells.cols);
  std::vector<std::u32string> lines;
  // Where each line starts in the text (for the mnemonic); a carriage return before a line
  // break is left out, so line starts are counted without it.
  std::vector<int> starts;
  if (format & DT_SINGLELINE) {
    std::u32string one;
    for (char32_t ch : plain.text) one += (ch == U'\n' || ch == U'\r') ? U' ' : ch;
    lines.push_back(one);
    starts.push_back(0);
  } else if (format & DT_WORDBREAK) {
    lines = refit::platform::ui::WrapText(plain.text, std::max(1, width));
    int start = 0;
    for (const auto& line : lines) {
      starts.push_back(start);
      start += static_cast<int>(line.size());
    }
  } else {
    std::u32string cur;
    int start = 0;
    for (std::size_t i = 0; i < plain.text.size(); ++i) {
      char32_t ch = plain.text[i];
      if (ch == U'\r') continue;
      if (ch == U'\n') {
        lines.push_back(cur);
        starts.push_back(start);
        cur.clear();
        start = static_cast<int>(i) + 1;
      } else {
        if (cur.empty()) start = static_cast<int>(i);
        cur += ch;
      }
    }
    lines.push_back(cur);
    starts.push_back(start);
  }
  const bool shortened = (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0;
  // For each line, the source index of each character shown (a mnemonic is underlined where it
  // is still shown).
  std::vector<std::vector<int>> sources;
  for (auto& line : lines) {
    ShownLine shown = !shortened                    ? WholeLine(line)
                      : (format & DT_PATH_ELLIPSIS) ? PathEllipsis(line, width)
                                                    : EndEllipsis(line, width);
    line = shown.text;
    sources.push_back(std::move(shown.source));
  }
  if (shortened) {
    if ((format & DT_MODIFYSTRING) && lines.size() == 1 && length != 0) {
      std::string ansi = refit::standin::Utf8ToAnsi(refit::platform::EncodeUtf8(lines[0]));
      const std::size_t room =
          length < 0 ? std::strlen(text) + 4 : static_cast<std::size_t>(length) + 4;
      std::size_t n = std::min(ansi.size(), room - 1);
      std::memcpy(text, ansi.data(), n);
      text[n] = '\0';
    }
  }
  const int height_px = static_cast<int>(lines.size()) * refit::platform::ui::kCellHeight;
  if (format & DT_CALCRECT) {
    int cols = 0;
    for (const auto& line : lines) cols = std::max(cols, TextColumns(line));
    rect->right = rect->left + cols * refit::platform::ui::kCellWidth;
    rect->bottom = rect->top + height_px;
    return height_px;
  }
  refit::platform::ui::Painter p(hdc);
  if (!p.valid()) return height_px;
  int row = cells.row;
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) {
    row = cells.row + (cells.rows - 1) / 2;
  } else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) {
    row = cells.row + cells.rows - 1;
  }
  const CellAttr attr = TextAttrOf(hdc);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const std::u32string& line = lines[li];
    if (!(format & DT_NOCLIP) && row >= cells.row + std::max(1, cells.rows)) break;
    int col = cells.col;
    const int cols = TextColumns(line);
    if (format & DT_CENTER) {
      col += std::max(0, (width - cols) / 2);
    } else if (format & DT_RIGHT) {
      col += std::max(0, width - cols);
    }
    const int max_cols = (format & DT_NOCLIP) ? -1 : width - (col - cells.col);
    int m = -1;
    if (plain.mnemonic >= 0) {
      const std::vector<int>& source = sources[li];
      for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == plain.mnemonic - starts[li]) m = static_cast<int>(i);
      }
    }
    if (m >= 0) {
      p.Text(col, row, line.substr(0, static_cast<std::size_t>(m)), attr, max_cols);
      int mc = col + TextColumns(line.substr(0, static_cast<std::size_t>(m)));
      CellAttr u = attr;
      u.flags |= refit::platform::kCellUnderline;
      p.Text(mc, row, line.substr(static_cast<std::size_t>(m), 1), u,
             max_cols < 0 ? -1 : max_cols - (mc - col));
      int rc = mc + TextColumns(line.substr(static_cast<std::size_t>(m), 1));
      p.Text(rc, row, line.substr(static_cast<std::size_t>(m) + 1), attr,
             max_cols < 0 ? -1 : max_cols - (rc - col));
    } else {
      p.Text(col, row, line, attr, max_cols);
    }
    ++row;
  }
  if (params) params->uiLengthDrawn = static_cast<UINT>(length < 0 ? std::strlen(text) : length);
  return height_px;
}

int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
  if (!text) return 0;
  std::string copy =
      length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
  return DrawTextExA(hdc, copy.data(), static_cast<int>(copy.size()), rect,
                     format & ~DT_MODIFYSTRING, nullptr);
}

int GetSystemMetrics(int index) {
  const refit::platform::GridSize s = Core::Get().screen_size();
  switch (index) {
    case SM_CXSCREEN:
      return s.cols * refit::platform::ui::kCellWidth;
    case SM_CYSCREEN:
      return s.rows * refit::platform::ui::kCellHeight;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYCAPTION:
    case SM_CYMENU:
    case SM_CYHSCROLL:
      return 16;
    case SM_CXVSCROLL:
    case SM_CXDLGFRAME:
      return 8;
    case SM_CYDLGFRAME:
      return 16;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXMINIMIZED:
      return 96;
    case SM_CYMINIMIZED:
      return 48;
    default:
      return 0;
  }
}
