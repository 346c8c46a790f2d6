// The "Static" class: text labels (left, centred, right, wrapped at blanks and between wide
// characters, "&" mnemonics unless SS_NOPREFIX), icons (SS_ICON, the text naming the icon
// resource as "#128"), rectangles, frames and etched lines. A new text is shown at once, also
// while a handler is still running, so a status line follows a long run.
#include "static_control.h"

#include <memory>

#include "core.h"

namespace refit::platform::ui {

namespace {

struct StaticData {
  HICON icon = nullptr;
};

StaticData* Data(HWND hwnd) {
  auto* d = WindowData<StaticData>(hwnd);
  if (!d) {
    SetWindowData(hwnd, std::make_shared<StaticData>());
    d = WindowData<StaticData>(hwnd);
  }
  return d;
}

void PaintText(HWND hwnd, Painter& p, const Window* w, UINT type) {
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
    lines = WrapText(plain.text, std::max(1, p.cols()));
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
  for (std::size_t l = 0; l < lines.size() && static_cast<int>(l) < p.rows(); ++l) {
    std::u32string line = lines[l];
    int cols = TextColumns(line);
    if (ellipsis && cols > p.cols()) {
      // Shortened the way DrawText does for the same style bits.
      std::u32string shown;
      int used = 0;
      for (char32_t ch : line) {
        const int cw = std::max(1, CharWidth(ch));
        if (used + cw > p.cols() - 3) break;
        shown += ch;
        used += cw;
      }
      line = shown + U"...";
      cols = TextColumns(line);
    }
    int col = 0;
    if (type == SS_CENTER) col = std::max(0, (p.cols() - cols) / 2);
    if (type == SS_RIGHT) col = std::max(0, p.cols() - cols);
    const int row = static_cast<int>(l);
    if (static_cast<int>(l) == m_line && !ellipsis) {
      const std::size_t m = static_cast<std::size_t>(m_col);
      int c = p.Text(col, row, line.substr(0, m), attr);
      CellAttr u = attr;
      u.flags |= kCellUnderline;
      c = p.Text(c, row, line.substr(m, 1), u);
      p.Text(c, row, line.substr(m + 1), attr);
    } else {
      p.Text(col, row, line, attr);
    }
  }
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  Painter p(hdc);
  Window* w = W(hwnd);
  if (p.valid() && w) {
    const UINT type = w->style & SS_TYPEMASK;
    const CellRect all{0, 0, p.cols(), p.rows()};
    switch (type) {
      case SS_ICON:
        p.Fill(all, U' ', CellAttr{CellRole::kFace, 0});
        PaintIcon(p, 0, 0, Data(hwnd)->icon, p.cols(), p.rows());
        break;
      case SS_BLACKRECT:
      case SS_GRAYRECT:
        p.Fill(all, U'█', CellAttr{CellRole::kFrame, 0});
        break;
      case SS_WHITERECT:
        p.Fill(all, U' ', CellAttr{CellRole::kField, 0});
        break;
      case SS_BLACKFRAME:
      case SS_GRAYFRAME:
      case SS_WHITEFRAME:
      case SS_ETCHEDFRAME:
        p.Fill(all, U' ', CellAttr{CellRole::kFace, 0});
        p.Frame(all, CellAttr{CellRole::kFrame, 0});
        break;
      case SS_ETCHEDHORZ:
        for (int c = 0; c < p.cols(); ++c) p.Put(c, 0, U'─', CellAttr{CellRole::kFrame, 0});
        break;
      case SS_ETCHEDVERT:
        for (int r = 0; r < p.rows(); ++r) p.Put(0, r, U'│', CellAttr{CellRole::kFrame, 0});
        break;
      case SS_LEFT:
      case SS_CENTER:
      case SS_RIGHT:
      case SS_LEFTNOWORDWRAP:
      case SS_SIMPLE:
        p.Fill(all, U' ', CellAttr{CellRole::kFace, 0});
        PaintText(hwnd, p, w, type);
        break;
      default:
        p.Fill(all, U' ', CellAttr{CellRole::kFace, 0});
        break;
    }
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      StaticData* d = Data(hwnd);
      Window* w = W(hwnd);
      if (w && (w->style & SS_TYPEMASK) == SS_ICON && !w->text.empty()) {
        d->icon = LoadIconA(GetModuleHandleA(nullptr), w->text.c_str());
      }
      return 0;
    }
    case STM_SETICON: {
      StaticData* d = Data(hwnd);
      HICON old = d->icon;
      d->icon = reinterpret_cast<HICON>(wparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(Data(hwnd)->icon);
    case STM_SETIMAGE:
      if (wparam == IMAGE_ICON)
        return StaticProc(hwnd, STM_SETICON, static_cast<WPARAM>(lparam), 0);
      return 0;
    case STM_GETIMAGE:
      return wparam == IMAGE_ICON ? reinterpret_cast<LRESULT>(Data(hwnd)->icon) : 0;
    case WM_SETTEXT: {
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
      return 1;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

}  // namespace refit::platform::ui
