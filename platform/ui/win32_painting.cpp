// The Win32 painting calls over the core: invalidation and WM_PAINT (InvalidateRect,
// BeginPaint, ...), device contexts (GetDC, SelectObject, the text colours), system colours and
// brushes, and the drawing calls through the DC's surface: FillRect, TextOutA, DrawTextA with
// its measuring and ellipses, DrawEdge, DrawFrameControl, DrawFocusRect, the text metrics;
// GetSystemMetrics.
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
  // Allocated once and not deleted, so the map stays usable even while other static objects are
  // destroyed at exit.
  static auto* brushes = new std::map<HBRUSH, COLORREF>();
  return *brushes;
}

// Equal colours share one handle, so asking twice does not grow the map. The map is keyed by
// handle for FillRect, hence the linear search by colour here.
HBRUSH BrushFor(COLORREF color) {
  for (auto& [h, c] : Brushes()) {
    if (c == color) return h;
  }
  HBRUSH h = reinterpret_cast<HBRUSH>(Core::Get().NextHandle());
  Brushes()[h] = color;
  return h;
}

// Reduces a colour to one of four roles by exact match. White becomes a field, RGB(0, 0, 128) a
// selection although it is also the active caption's colour, and colours not compared here, black
// included, become the face.
CellRole RoleForColor(COLORREF color) {
  if (color == SysColor(COLOR_BACKGROUND)) return CellRole::kDesktop;
  if (color == SysColor(COLOR_WINDOW)) return CellRole::kField;
  if (color == SysColor(COLOR_HIGHLIGHT)) return CellRole::kSelection;
  return CellRole::kFace;
}

}  // namespace

namespace refit::platform::ui {
void FillRectColor(HDC hdc, const RECT& rect, COLORREF color) {
  Painter p(hdc);
  if (!p.valid()) return;
  p.surface().FillRect(p.FromClient(rect), CellAttr{RoleForColor(color), 0});
}
}  // namespace refit::platform::ui

// The rectangle is ignored: the whole window is marked. A null handle marks the top-level windows
// instead, and an unknown one returns FALSE.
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

// Clears the pending paint of the whole window, whatever the rectangle; the erase flag is left as
// it was.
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
  // A hidden window keeps its pending paint for later, and this still counts as success.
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

BOOL RedrawWindow(HWND hwnd, const RECT*, HRGN, UINT flags) {
  // Invalidating comes before updating, so with both flags the new paint is carried out in this
  // call. Flags other than the three tested here have no effect.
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
  // Both flags are cleared before the erase message is sent, so an invalidation made by its
  // handler stays pending instead of being wiped out.
  w->needs_paint = false;
  w->erase = false;
  BOOL erased = FALSE;
  if (erase)
    erased = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? TRUE : FALSE;
  if (paint) {
    *paint = PAINTSTRUCT{};
    paint->hdc = hdc;
    // fErase tells the caller to erase the background itself: it is true only if erasing was asked
    // for and WM_ERASEBKGND returned 0.
    paint->fErase = erase && !erased;
    // The erase handler may have destroyed the window, so it is looked up again; if it is gone,
    // rcPaint stays empty. Otherwise it covers the whole client area, since partial rectangles are
    // not tracked.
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
      // Made on first use and kept, so repeated calls return the same handle. SelectObject also
      // hands it out as the previous font of a context that had none.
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

// A brush handle is shared by everyone using that colour, the stock and system brushes included,
// so freeing it here would take it from the others. The call reports success and does nothing.
BOOL DeleteObject(HGDIOBJ) {
  return TRUE;
}

// Only fonts are kept in a context this way. Other objects leave it unchanged and return nullptr.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  Core& core = Core::Get();
  refit::platform::ui::DcRecord* dc = core.FindDc(hdc);
  if (!dc) return nullptr;
  HFONT font = static_cast<HFONT>(object);
  if (core.IsFont(font)) {
    HFONT old = dc->font;
    dc->font = font;
    // A context with no font chosen reports the system font, so the caller gets a real handle to
    // select back later.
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

// The result is the previous colour. For an unknown context it is CLR_NONE, which no RGB value
// equals because RGB leaves the top byte 0.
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
  // A handle not found in the map paints in the button-face colour.
  COLORREF color = it == Brushes().end() ? SysColor(COLOR_BTNFACE) : it->second;
  refit::platform::ui::FillRectColor(hdc, *rect, color);
  return 1;
}

namespace {

// The role comes from the window's class, not from the text colour set on the context: a field for
// "Edit", the face for other windows and for a context without one.
CellAttr TextAttrOf(HDC hdc) {
  HWND hwnd = WindowFromDC(hdc);
  Window* w = W(hwnd);
  CellRole role = CellRole::kFace;
  if (w && w->cls->name == "Edit") role = CellRole::kField;
  return refit::platform::ui::ControlAttr(hwnd, role);
}

// `length` counts bytes, and a negative value means the text runs to its terminator. The result
// has one element per character, so a two-byte ANSI character counts once from here on.
std::u32string TextArg(LPCSTR text, int length) {
  if (!text) return {};
  std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
  return refit::platform::ui::AnsiToCells(std::string_view(text, n));
}

}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
  refit::platform::ui::Painter p(hdc);
  if (!p.valid()) return FALSE;
  const POINT at = p.PointFromClient(x, y);
  const std::u32string shown = TextArg(text, length);
  p.surface().DrawText(at.x, at.y, refit::platform::TextRun{shown, TextAttrOf(hdc)},
                       std::max(0, p.width() - at.x));
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, SIZE* size) {
  if (!size) return FALSE;
  refit::platform::ui::Painter p(hdc);
  *size = SIZE{p.measurer().TextWidth(TextArg(text, length)), p.metrics().line_height};
  return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA metrics) {
  if (!metrics) return FALSE;
  refit::platform::ui::Painter p(hdc);
  const refit::platform::SurfaceMetrics& m = p.metrics();
  *metrics = TEXTMETRICA{};
  metrics->tmHeight = m.line_height;
  metrics->tmAscent = m.ascent;
  // Ascent and descent must add up to the height: a line of 16 with an ascent of 13 leaves 3.
  metrics->tmDescent = m.line_height - m.ascent;
  metrics->tmAveCharWidth = m.char_width;
  // The widest character is a wide one: two average widths.
  metrics->tmMaxCharWidth = 2 * m.char_width;
  metrics->tmWeight = 400;
  metrics->tmDigitizedAspectX = 96;
  metrics->tmDigitizedAspectY = 96;
  metrics->tmFirstChar = 0x20;
  metrics->tmLastChar = 0xFF;
  metrics->tmDefaultChar = '?';
  metrics->tmBreakChar = ' ';
  metrics->tmPitchAndFamily = 0x01 | 0x30;  // fixed-pitch bit clear means variable: modern
  metrics->tmCharSet = 134;                 // GB2312, the dialogs' code page
  return TRUE;
}

namespace {

// Measures text the way the DC's surface draws it.
struct Measure {
  const refit::platform::DrawingSurface& surface;
  int operator()(std::u32string_view text) const { return surface.TextWidth(text); }
};

// A line as drawn, with the index in the source line of each character it shows (-1 for the
// dots of an ellipsis), so that a mnemonic can be found again after shortening.
struct ShownLine {
  std::u32string text;
  std::vector<int> source;
};

// `first` is where `line` starts in the longer source line, so the indexes stay relative to that:
// a tail cut off at 9 is numbered 9, 10 and so on.
ShownLine WholeLine(const std::u32string& line, int first = 0) {
  ShownLine out;
  out.text = line;
  for (std::size_t i = 0; i < line.size(); ++i) out.source.push_back(first + static_cast<int>(i));
  return out;
}

// As many dots of an ellipsis as fit in `width` (at most three).
void AppendDots(ShownLine* out, int width, const Measure& measure) {
  const int dot = std::max(1, measure(U"."));
  // A width of 2 with dots 1 wide gives two dots; a negative width is clamped to none.
  const int count = std::clamp(width / dot, 0, 3);
  out->text.append(static_cast<std::size_t>(count), U'.');
  out->source.insert(out->source.end(), static_cast<std::size_t>(count), -1);
}

// The longest start of `line` (from source index `first`) that fits in `width`.
ShownLine Head(const std::u32string& line, int width, const Measure& measure, int first = 0) {
  ShownLine out;
  const int n = measure.surface.FitText(line, std::max(0, width));
  for (int i = 0; i < n; ++i) {
    out.text += line[static_cast<std::size_t>(i)];
    out.source.push_back(first + i);
  }
  return out;
}

// Shortens `line` to `width` with "..." at the end.
ShownLine EndEllipsis(const std::u32string& line, int width, const Measure& measure,
                      int first = 0) {
  if (measure(line) <= width) return WholeLine(line, first);
  ShownLine out;
  const int dots = measure(U"...");
  if (width <= dots) {
    AppendDots(&out, width, measure);
    return out;
  }
  // On cells, "Hello World" in a width of 8 keeps 5 columns of text and adds 3 of dots:
  // "Hello...".
  out = Head(line, width - dots, measure, first);
  AppendDots(&out, dots, measure);
  return out;
}

// Shortens a path to `width`: the part from its last backslash on stays (backslashes that end
// the path do not count, so a folder path keeps its last folder's name), characters before it
// give way to "...", keeping as much of the start as fits. When even that part is too wide, it
// follows the dots and is cut at its end.
ShownLine PathEllipsis(const std::u32string& line, int width, const Measure& measure) {
  if (measure(line) <= width) return WholeLine(line);
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] == U'\\') --end;
  // Searching from end - 1 skips the closing backslashes: in "C:\a\b\" the search starts at "b"
  // and finds index 4, so the tail is "\b\". A path of nothing but backslashes has end 0, where
  // the subtraction would wrap around.
  const std::size_t slash = end == 0 ? std::u32string::npos : line.rfind(U'\\', end - 1);
  if (slash == std::u32string::npos) return EndEllipsis(line, width, measure);
  const std::u32string tail = line.substr(slash);
  const int tail_width = measure(tail);
  const int dots = measure(U"...");
  ShownLine out;
  // For "C:\folder\file.txt" on cells the tail is 9 wide and the dots 3. In a width of 8 they do
  // not fit together, so the dots are followed by the tail shortened to 5: "...\f...".
  if (tail_width + dots >= width) {
    AppendDots(&out, std::min(dots, width), measure);
    const ShownLine rest =
        EndEllipsis(tail, std::max(0, width - dots), measure, static_cast<int>(slash));
    out.text += rest.text;
    out.source.insert(out.source.end(), rest.source.begin(), rest.source.end());
    return out;
  }
  // With the same path in a width of 14, 14 - 3 - 9 leaves 2 for the start, giving
  // "C:...\file.txt".
  out = Head(line.substr(0, slash), width - dots - tail_width, measure);
  AppendDots(&out, dots, measure);
  const ShownLine rest = WholeLine(tail, static_cast<int>(slash));
  out.text += rest.text;
  out.source.insert(out.source.end(), rest.source.begin(), rest.source.end());
  return out;
}

}  // namespace

// Works in stages: remove the "&" marks, break into lines, shorten them, then either measure or
// draw. The result is the height of all lines, also when some are not drawn, and 0 when the text
// or the rectangle is missing.
int DrawTextExA(HDC hdc, LPSTR text, int length, LPRECT rect, UINT format,
                LPDRAWTEXTPARAMS params) {
  if (!text || !rect) return 0;
  refit::platform::ui::Painter p(hdc);
  const Measure measure{p.measurer()};
  const int line_height = p.metrics().line_height;
  std::u32string all = TextArg(text, length);
  const bool prefix = !(format & DT_NOPREFIX);
  refit::platform::ui::PlainLabel plain;
  if (prefix) {
    plain = refit::platform::ui::StripMnemonic(all);
  } else {
    plain.text = all;
  }
  if (format & DT_HIDEPREFIX) plain.mnemonic = -1;
  // The rectangle on the surface (on cells: the cells it covers).
  const refit::platform::PixelRect box = p.FromClient(*rect);
  const int width = std::max(0, box.width());
  std::vector<std::u32string> lines;
  // Where each line starts in the text (for the mnemonic); a carriage return before a line
  // break is left out, so line starts are counted without it.
  std::vector<int> starts;
  if (format & DT_SINGLELINE) {
    std::u32string one;
    // Line breaks become blanks one for one, which keeps each character at its index, so the
    // mnemonic needs no adjustment.
    for (char32_t ch : plain.text) one += (ch == U'\n' || ch == U'\r') ? U' ' : ch;
    lines.push_back(one);
    starts.push_back(0);
  } else if (format & DT_WORDBREAK) {
    lines = refit::platform::ui::WrapText(plain.text, std::max(1, width), measure.surface);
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
    // The text after the last break is always added, so empty text gives one empty line and text
    // ending in a break gets an empty last line.
    lines.push_back(cur);
    starts.push_back(start);
  }
  const bool shortened = (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0;
  // For each line, the source index of each character shown (a mnemonic is underlined where it
  // is still shown).
  std::vector<std::vector<int>> sources;
  for (auto& line : lines) {
    // DT_PATH_ELLIPSIS takes precedence when several are set, and DT_WORD_ELLIPSIS is handled as
    // an end ellipsis.
    ShownLine shown = !shortened                    ? WholeLine(line)
                      : (format & DT_PATH_ELLIPSIS) ? PathEllipsis(line, width, measure)
                                                    : EndEllipsis(line, width, measure);
    line = shown.text;
    sources.push_back(std::move(shown.source));
  }
  if (shortened) {
    if ((format & DT_MODIFYSTRING) && lines.size() == 1 && length != 0) {
      std::string ansi = refit::standin::Utf8ToAnsi(refit::platform::EncodeUtf8(lines[0]));
      // The caller's buffer must have room for four bytes past the text. With a length of 10, room
      // is 14: at most 13 bytes of text and the terminator.
      const std::size_t room =
          length < 0 ? std::strlen(text) + 4 : static_cast<std::size_t>(length) + 4;
      std::size_t n = std::min(ansi.size(), room - 1);
      std::memcpy(text, ansi.data(), n);
      text[n] = '\0';
    }
  }
  const int height_px = static_cast<int>(lines.size()) * line_height;
  // Measuring happens after wrapping and shortening, moves only the right and bottom edges, and
  // returns before the check for a drawable surface.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const auto& line : lines) widest = std::max(widest, measure(line));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height_px;
    return height_px;
  }
  if (!p.valid()) return height_px;
  refit::platform::DrawingSurface& surface = p.surface();
  int y = box.top;
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) {
    y = box.top + std::max(0, (box.height() - line_height) / 2);
  } else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) {
    y = box.bottom - line_height;
  }
  const CellAttr attr = TextAttrOf(hdc);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const std::u32string& line = lines[li];
    // Lines that start below the box are left out. The limit is at least one line height, so the
    // first line is drawn even in a box lower than that. With a box 40 high and lines of 16, the
    // lines at 0, 16 and 32 are drawn and the one at 48 is not.
    if (!(format & DT_NOCLIP) && y >= box.top + std::max(line_height, box.height())) break;
    int x = box.left;
    const int line_width = measure(line);
    if (format & DT_CENTER) {
      // A line of 8 in a width of 20 moves 6; text wider than the box starts at its left edge
      // instead of before it.
      x += std::max(0, (width - line_width) / 2);
    } else if (format & DT_RIGHT) {
      x += std::max(0, width - line_width);
    }
    // Clipped to the rectangle, or with DT_NOCLIP to the window's client area.
    const int room = (format & DT_NOCLIP) ? p.width() - x : width - (x - box.left);
    // The position to underline in the shown text, or -1 for none. For "E&xit" drawn whole on one
    // line, plain.mnemonic is 1 and the line starts at 0, so m becomes 1.
    int m = -1;
    if (plain.mnemonic >= 0) {
      const std::vector<int>& source = sources[li];
      for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == plain.mnemonic - starts[li]) m = static_cast<int>(i);
      }
    }
    surface.DrawText(x, y, refit::platform::TextRun{line, attr, m}, std::max(0, room));
    y += line_height;
  }
  if (params) params->uiLengthDrawn = static_cast<UINT>(length < 0 ? std::strlen(text) : length);
  return height_px;
}

namespace {

refit::platform::EdgeKind EdgeKindOf(UINT edge, UINT flags) {
  using refit::platform::EdgeKind;
  if (flags & (BF_FLAT | BF_MONO)) return EdgeKind::kFlat;
  // The low four bits are compared as one value because the types are combinations: EDGE_SUNKEN is
  // both sunken bits together, so a single one of them is the thin form. Raised and bump edges end
  // in the default.
  switch (edge & 0x0F) {
    case EDGE_SUNKEN:
      return EdgeKind::kSunken;
    case EDGE_ETCHED:
      return EdgeKind::kEtched;
    case BDR_SUNKENOUTER:
    case BDR_SUNKENINNER:
      return EdgeKind::kThinSunken;
    default:
      return EdgeKind::kRaised;
  }
}

}  // namespace

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
  if (!rect) return FALSE;
  refit::platform::ui::Painter p(hdc);
  if (!p.valid()) return FALSE;
  p.surface().DrawEdge(p.FromClient(*rect), EdgeKindOf(edge, flags),
                       refit::platform::ui::ControlAttr(WindowFromDC(hdc), CellRole::kFrame));
  return TRUE;
}

BOOL DrawFrameControl(HDC hdc, LPRECT rect, UINT type, UINT state) {
  using refit::platform::FrameKind;
  if (!rect) return FALSE;
  refit::platform::ui::Painter p(hdc);
  if (!p.valid()) return FALSE;
  FrameKind kind;
  CellRole role = CellRole::kFace;
  // The part sits in the low byte and the pushed, checked and inactive flags above it, so both can
  // be read from one value.
  const UINT part = state & 0xFF;
  std::uint8_t bits = 0;
  if (state & DFCS_PUSHED) bits |= refit::platform::kFramePushed;
  if (state & DFCS_CHECKED) bits |= refit::platform::kFrameChecked;
  if (state & DFCS_INACTIVE) bits |= refit::platform::kFrameInactive;
  switch (type) {
    case DFC_BUTTON:
      if (part & DFCS_BUTTONPUSH) {
        kind = FrameKind::kPushButton;
        role = CellRole::kButton;
      } else if ((part & DFCS_BUTTON3STATE) && (state & DFCS_CHECKED)) {
        kind = FrameKind::kCheckBox;
        bits |= refit::platform::kFrameMixed;
      } else {
        kind = (part & DFCS_BUTTONRADIO) ? FrameKind::kRadioButton : FrameKind::kCheckBox;
      }
      break;
    case DFC_SCROLL:
      // DFCS_SCROLLUP is 0, so the scroll parts are compared as whole values and cannot be tested
      // as bits; a value not listed gives the combo button.
      kind = part == DFCS_SCROLLUP      ? FrameKind::kScrollUp
             : part == DFCS_SCROLLDOWN  ? FrameKind::kScrollDown
             : part == DFCS_SCROLLLEFT  ? FrameKind::kScrollLeft
             : part == DFCS_SCROLLRIGHT ? FrameKind::kScrollRight
                                        : FrameKind::kComboButton;
      role = CellRole::kFrame;
      break;
    case DFC_CAPTION:
      kind = FrameKind::kCaptionClose;
      role = CellRole::kCaption;
      break;
    default:
      return FALSE;
  }
  p.surface().DrawFrameControl(p.FromClient(*rect), kind, bits,
                               refit::platform::ui::ControlAttr(WindowFromDC(hdc), role));
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  if (!rect) return FALSE;
  refit::platform::ui::Painter p(hdc);
  if (!p.valid()) return FALSE;
  p.surface().DrawFocusRect(p.FromClient(*rect));
  return TRUE;
}

// The caller's text is const, so DrawTextExA works on a copy. DT_MODIFYSTRING is removed because
// writing back would change only the copy and could run past its end.
int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
  if (!text) return 0;
  std::string copy =
      length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
  return DrawTextExA(hdc, copy.data(), static_cast<int>(copy.size()), rect,
                     format & ~DT_MODIFYSTRING, nullptr);
}

// Sizes from the presentation's metrics (on cells: a scroll bar is a column wide, a caption a
// row high, a dialog frame a cell on each side).
int GetSystemMetrics(int index) {
  const refit::platform::GridSize s = Core::Get().screen_size();
  const refit::platform::SurfaceMetrics& m = Core::Get().metrics();
  switch (index) {
    case SM_CXSCREEN:
      return s.cols * refit::platform::ui::kCellWidth;
    case SM_CYSCREEN:
      return s.rows * refit::platform::ui::kCellHeight;
    case SM_CXICON:
    case SM_CYICON:
      return m.icon_size;
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      // Small icons are half the large size, for example 16 when that is 32.
      return m.icon_size / 2;
    case SM_CYCAPTION:
      return m.caption;
    case SM_CYMENU:
      return m.line_height;
    case SM_CYHSCROLL:
      return m.hscroll_size;
    case SM_CXVSCROLL:
      return m.scroll_size;
    case SM_CXDLGFRAME:
      return m.frame_x;
    case SM_CYDLGFRAME:
      return m.frame_y;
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
