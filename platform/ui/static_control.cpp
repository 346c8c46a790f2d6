// The "Static" class: text labels (left, centred, right, wrapped where the text's measured width
// reaches the control's at blanks and between wide characters, "&" mnemonics unless
// SS_NOPREFIX), icons (SS_ICON, the text naming the icon resource as "#128"), rectangles, frames
// and etched lines, all drawn through the drawing surface. A new text is shown at once, also
// while a handler is still running, so a status line follows a long run.
#include "static_control.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core.h"

namespace refit::platform::ui {

namespace {

// Keeps one icon handle per control and draws the control from its style bits, its text and that
// handle. StaticProc changes the state and asks for a repaint; WM_PAINT then goes to Paint, which
// picks the drawing by style type and leaves labels to PaintText. The record is made by Data on
// first use, so the messages that need it do not depend on WM_CREATE having come first. The
// background is filled in Paint, since WM_ERASEBKGND only reports itself as done.
struct StaticData {
  HICON icon = nullptr;
};

// The window data owns the record; callers get a plain pointer and must not keep it beyond the
// message at hand.
StaticData* Data(HWND hwnd) {
  auto* d = WindowData<StaticData>(hwnd);
  if (!d) {
    SetWindowData(hwnd, std::make_shared<StaticData>());
    d = WindowData<StaticData>(hwnd);
  }
  return d;
}

void PaintText(HWND hwnd, Painter& p, const Window* w, UINT type) {
  DrawingSurface& s = p.surface();
  const SurfaceMetrics& m = p.metrics();
  const CellAttr attr = ControlAttr(hwnd, CellRole::kFace);
  const bool prefix = !(w->style & SS_NOPREFIX);
  std::u32string text = AnsiToCells(w->text);
  PlainLabel plain;
  if (prefix) {
    plain = StripMnemonic(text);
  } else {
    plain.text = text;
  }
  std::vector<std::u32string> lines;
  const UINT ellipsis = w->style & SS_ELLIPSISMASK;
  // These styles break only at line feeds and drop carriage returns, so "a\r\nb" gives "a" and
  // "b". Empty text still gives one empty line.
  if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE || ellipsis) {
    std::u32string cur;
    for (char32_t ch : plain.text) {
      if (ch == U'\r') continue;
      if (ch == U'\n') {
        lines.push_back(cur);
        cur.clear();
      } else {
        cur += ch;
      }
    }
    lines.push_back(cur);
  } else {
    // Broken where the measured width of the client area ends.
    lines = WrapText(plain.text, std::max(1, p.width()), s);
  }
  // The mnemonic's line and column, found by walking the lines over the plain text.
  int m_line = -1;
  int m_col = -1;
  if (plain.mnemonic >= 0) {
    const char32_t target_index = static_cast<char32_t>(plain.mnemonic);
    std::size_t pos = 0;
    for (std::size_t l = 0; l < lines.size() && m_line < 0; ++l) {
      const std::size_t at = plain.text.find(lines[l], pos);
      if (at == std::u32string::npos) break;
      if (target_index >= at && target_index < at + lines[l].size()) {
        m_line = static_cast<int>(l);
        m_col = static_cast<int>(target_index - at);
      }
      pos = at + lines[l].size();
    }
  }
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const int y = static_cast<int>(l) * m.line_height;
    // Only a line that starts below the control is left out; one that is partly inside is still
    // drawn.
    if (y >= p.height()) break;
    std::u32string line = lines[l];
    int width = s.TextWidth(line);
    if (ellipsis && width > p.width()) {
      // Shortened the way DrawText does for the same style bits.
      const int fit = s.FitText(line, std::max(0, p.width() - s.TextWidth(U"...")));
      line = line.substr(0, static_cast<std::size_t>(fit)) + U"...";
      width = s.TextWidth(line);
    }
    int x = 0;
    // Never negative, so a line wider than the control keeps its start in view and loses its end.
    if (type == SS_CENTER) x = std::max(0, (p.width() - width) / 2);
    if (type == SS_RIGHT) x = std::max(0, p.width() - width);
    const int mnemonic = static_cast<int>(l) == m_line && !ellipsis ? m_col : -1;
    s.DrawText(x, y, TextRun{line, attr, mnemonic});
  }
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  Painter p(hdc);
  // Looked up after BeginPaint, which may send WM_ERASEBKGND and so run other code first.
  Window* w = W(hwnd);
  if (p.valid() && w) {
    DrawingSurface& s = p.surface();
    const UINT type = w->style & SS_TYPEMASK;
    const PixelRect all = p.client();
    const CellAttr face{CellRole::kFace, 0};
    const CellAttr frame{CellRole::kFrame, 0};
    switch (type) {
      case SS_ICON: {
        s.FillRect(all, face);
        // The icon at its own size in the top-left corner.
        const HICON icon = Data(hwnd)->icon;
        const Picture picture = IconPicture(icon);
        const int size = p.metrics().icon_size;
        // An icon without pixels takes the surface's standard icon size; either size is then cut
        // to the control.
        const int width = picture.argb ? picture.width : size;
        const int height = picture.argb ? picture.height : size;
        DrawIconIn(p, PixelRect{0, 0, std::min(width, p.width()), std::min(height, p.height())},
                   icon);
        break;
      }
      case SS_BLACKRECT:
      case SS_GRAYRECT:
        s.FillBlock(all, frame);
        break;
      case SS_WHITERECT:
        s.FillRect(all, CellAttr{CellRole::kField, 0});
        break;
      case SS_BLACKFRAME:
      case SS_GRAYFRAME:
      case SS_WHITEFRAME:
        s.FillRect(all, face);
        s.DrawEdge(all, EdgeKind::kFlat, frame);
        break;
      case SS_ETCHEDFRAME:
        s.FillRect(all, face);
        s.DrawEdge(all, EdgeKind::kEtched, frame);
        break;
      case SS_ETCHEDHORZ:
        // The etched lines draw one side only and do not fill, so the rest of the control keeps
        // what was there.
        s.DrawEdgeSides(all, EdgeKind::kEtched, kEdgeTop, frame);
        break;
      case SS_ETCHEDVERT:
        s.DrawEdgeSides(all, EdgeKind::kEtched, kEdgeLeft, frame);
        break;
      case SS_LEFT:
      case SS_CENTER:
      case SS_RIGHT:
      case SS_LEFTNOWORDWRAP:
      case SS_SIMPLE:
        s.FillRect(all, face);
        PaintText(hwnd, p, w, type);
        break;
      default:
        s.FillRect(all, face);
        break;
    }
  }
  // Reached also when the painter is not valid, because the context from BeginPaint has to be
  // released.
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      StaticData* d = Data(hwnd);
      Window* w = W(hwnd);
      if (w && (w->style & SS_TYPEMASK) == SS_ICON && !w->text.empty()) {
        // The text of an SS_ICON control is a resource name, looked up in the program's own
        // module.
        d->icon = LoadIconA(GetModuleHandleA(nullptr), w->text.c_str());
      }
      return 0;
    }
    case STM_SETICON: {
      StaticData* d = Data(hwnd);
      HICON old = d->icon;
      d->icon = reinterpret_cast<HICON>(wparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      // The previous handle goes back to the sender and is not destroyed here.
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(Data(hwnd)->icon);
    case STM_SETIMAGE:
      // STM_SETIMAGE carries the image type in wparam and the handle in lparam, while STM_SETICON
      // expects the handle in wparam, so it moves over. Other image types are ignored and return
      // 0.
      if (wparam == IMAGE_ICON)
        return StaticProc(hwnd, STM_SETICON, static_cast<WPARAM>(lparam), 0);
      return 0;
    case STM_GETIMAGE:
      return wparam == IMAGE_ICON ? reinterpret_cast<LRESULT>(Data(hwnd)->icon) : 0;
    case WM_SETTEXT: {
      // The default handling has to store the text first; UpdateWindow then paints before this
      // message returns, and it would otherwise show the old text.
      LRESULT r = DefWindowProcA(hwnd, message, wparam, lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateWindow(hwnd);
      return r;
    }
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) {
        NotifyParentCommand(hwnd, message == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
      }
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      if (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) {
        NotifyParentCommand(hwnd, wparam ? STN_ENABLE : STN_DISABLE);
      }
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      // Nonzero tells BeginPaint that the background is done, so fErase comes out false; Paint
      // does the filling.
      return 1;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

}  // namespace refit::platform::ui
