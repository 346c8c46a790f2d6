// The "msctls_progress32" class: a range, a position and a step. Every change is painted and
// shown at once, as a progress bar advances on Windows while the program is busy, and written
// to the transcript ("progress", id, position, low, high). A common control, registered by
// InitCommonControls.
#include <algorithm>
#include <memory>
#include <string>

#include "commctrl_internal.h"
#include "ui_control.h"
#include "win32_commctrl.h"

namespace refit::platform::commctrl {

namespace {

using ui::ActionOutcome;
using ui::ControlAttr;
using ui::Painter;

struct ProgressData {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
};

ProgressData* Data(HWND hwnd) {
  auto* d = ui::WindowData<ProgressData>(hwnd);
  if (!d) {
    ui::SetWindowData(hwnd, std::make_shared<ProgressData>());
    d = ui::WindowData<ProgressData>(hwnd);
  }
  return d;
}

void Changed(HWND hwnd) {
  ProgressData* d = Data(hwnd);
  ui::TranscriptAnsi({"progress", std::to_string(GetDlgCtrlID(hwnd)), std::to_string(d->pos),
                      std::to_string(d->low), std::to_string(d->high)});
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
}

int Clamp(const ProgressData& d, int pos) {
  const int lo = std::min(d.low, d.high);
  const int hi = std::max(d.low, d.high);
  return std::clamp(pos, lo, hi);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  Painter p(hdc);
  ProgressData* d = Data(hwnd);
  if (p.valid()) {
    DrawingSurface& s = p.surface();
    const SurfaceMetrics& m = p.metrics();
    const CellAttr empty = ControlAttr(hwnd, CellRole::kProgressEmpty);
    const CellAttr fill = ControlAttr(hwnd, CellRole::kProgressFill);
    const CellAttr frame{CellRole::kFrame, empty.flags};
    const bool border = (GetWindowLongA(hwnd, GWL_STYLE) & WS_BORDER) != 0;
    s.FillRect(p.client(), CellAttr{CellRole::kFace, 0});
    // The bar takes the whole client area on pixels; on cells it is one row of blocks, the
    // middle one.
    PixelRect bar = p.client();
    if (m.cells) {
      const int row = (p.height() / m.line_height - 1) / 2;
      bar = PixelRect{0, row * m.line_height, p.width(), (row + 1) * m.line_height};
    }
    if (border && p.height() >= 3 * m.edge_y && p.width() >= 3 * m.edge_x) {
      s.DrawEdge(p.client(), EdgeKind::kThinSunken, frame);
      bar = PixelRect{m.edge_x, m.edge_y, p.width() - m.edge_x, p.height() - m.edge_y};
    } else if (border && p.width() >= 3 * m.edge_x) {
      // Too low for an edge all round: its sides on the bar's line.
      s.DrawEdge(bar, EdgeKind::kThinSunken, frame);
      bar.left += m.edge_x;
      bar.right -= m.edge_x;
    }
    const long span = static_cast<long>(d->high) - d->low;
    const long done = span > 0 ? (static_cast<long>(d->pos) - d->low) * bar.width() / span : 0;
    const int split = bar.left + static_cast<int>(done);
    // The reached part first: on cells the empty part then takes the cell the split falls in.
    s.FillRect(PixelRect{bar.left, bar.top, split, bar.bottom}, fill);
    s.FillRect(PixelRect{split, bar.top, bar.right, bar.bottom}, empty);
  }
  EndPaint(hwnd, &ps);
}

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      Data(hwnd);
      return 0;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      ProgressData* d = Data(hwnd);
      const LRESULT old = MAKELRESULT(static_cast<WORD>(d->low), static_cast<WORD>(d->high));
      if (message == PBM_SETRANGE) {
        d->low = static_cast<SHORT>(LOWORD(lparam));
        d->high = static_cast<SHORT>(HIWORD(lparam));
      } else {
        d->low = static_cast<int>(static_cast<LONG_PTR>(wparam));
        d->high = static_cast<int>(lparam);
      }
      d->pos = Clamp(*d, d->pos);
      Changed(hwnd);
      return old;
    }
    case PBM_SETPOS: {
      ProgressData* d = Data(hwnd);
      const int old = d->pos;
      d->pos = Clamp(*d, static_cast<int>(static_cast<LONG_PTR>(wparam)));
      Changed(hwnd);
      return old;
    }
    case PBM_DELTAPOS: {
      ProgressData* d = Data(hwnd);
      const int old = d->pos;
      d->pos = Clamp(*d, d->pos + static_cast<int>(static_cast<LONG_PTR>(wparam)));
      Changed(hwnd);
      return old;
    }
    case PBM_SETSTEP: {
      ProgressData* d = Data(hwnd);
      const int old = d->step;
      d->step = static_cast<int>(static_cast<LONG_PTR>(wparam));
      return old;
    }
    case PBM_STEPIT: {
      ProgressData* d = Data(hwnd);
      const int old = d->pos;
      int next = d->pos + d->step;
      // Stepping past the end starts again from the beginning.
      if (next > std::max(d->low, d->high)) next = d->low + (next - std::max(d->low, d->high));
      d->pos = Clamp(*d, next);
      Changed(hwnd);
      return old;
    }
    case PBM_GETPOS:
      return Data(hwnd)->pos;
    case PBM_GETRANGE: {
      ProgressData* d = Data(hwnd);
      if (lparam) {
        auto* range = reinterpret_cast<PBRANGE*>(lparam);
        range->iLow = d->low;
        range->iHigh = d->high;
      }
      return wparam ? d->low : d->high;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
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

ActionOutcome ProgressAction(HWND hwnd, const ScriptAction& action) {
  if (action.verb != "expect-progress") return ActionOutcome::NotSupported();
  // expect-progress ID POS [LOW HIGH]
  ProgressData* d = Data(hwnd);
  std::string want;
  for (std::size_t i = 1; i < action.words.size(); ++i)
    want += (i > 1 ? " " : "") + action.words[i];
  std::string have = std::to_string(d->pos);
  if (action.words.size() > 2) have += " " + std::to_string(d->low) + " " + std::to_string(d->high);
  if (want != have) {
    return ActionOutcome::Failed("progress bar " + std::to_string(GetDlgCtrlID(hwnd)) + " is at " +
                                 std::to_string(d->pos) + " of " + std::to_string(d->low) + ".." +
                                 std::to_string(d->high));
  }
  return ActionOutcome::Done();
}

}  // namespace

void RegisterProgressClass() {
  ui::RegisterControlClass(ui::ControlClass{PROGRESS_CLASSA, ProgressProc, 0, ProgressAction});
}

}  // namespace refit::platform::commctrl
