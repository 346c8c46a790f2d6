// The screen as the presentation sees it: installing a presentation, bringing the screen up to
// date, snapshots, and the size the shown windows need.
#include <algorithm>
#include <string>

#include "core.h"

// ---- The screen (ui_core.h) ----

namespace refit::platform {

using ui::Core;
using ui::W;
using ui::Window;

void InstallPresentation(std::unique_ptr<Presentation> presentation) {
  Core::Get().set_presentation(std::move(presentation));
}

Presentation* CurrentPresentation() {
  return Core::Get().presentation();
}

const CellGrid& ScreenGrid() {
  return Core::Get().screen();
}

void UpdateScreen() {
  Core& core = Core::Get();
  core.RefreshScreenSize();
  // Painting can run window procedures that create, destroy or reorder windows, so the loop walks
  // a copy of the order and looks each handle up again.
  for (HWND h : std::vector<HWND>(core.z_order())) {
    if (Window* t = W(h)) {
      core.LayoutTopLevel(t);
      core.PaintPending(t);
    }
  }
  core.Compose();
  core.Flush(false);
}

void RedrawScreen() {
  Core& core = Core::Get();
  core.RefreshScreenSize();
  core.LayoutAll();
  UpdateScreen();
  core.Flush(true);
}

std::string ScreenSnapshot() {
  // The update comes first so that painting still pending is part of the text.
  UpdateScreen();
  const CellGrid& g = Core::Get().screen();
  return g.ToText() + "----\n" + g.AttributesText();
}

ScreenPlace ui::ScreenPlaceOf(HWND hwnd) {
  ScreenPlace place;
  RECT rect{};
  if (hwnd == nullptr || !GetWindowRect(hwnd, &rect)) return place;
  place.window = hwnd;
  // The near edges round down and the far edges up, so a partly covered cell counts: with cells 8
  // wide, 4 to 20 gives columns 0 to 3, the last exclusive.
  place.left = rect.left / ui::kCellWidth;
  place.top = rect.top / ui::kCellHeight;
  place.right = (rect.right + ui::kCellWidth - 1) / ui::kCellWidth;
  place.bottom = (rect.bottom + ui::kCellHeight - 1) / ui::kCellHeight;
  return place;
}

GridSize RequiredScreenSize() {
  Core& core = Core::Get();
  GridSize need{0, 0};
  for (HWND h : core.z_order()) {
    Window* t = W(h);
    if (!t || !(t->style & WS_VISIBLE) || t->iconic) continue;
    // The largest extent counts, not the sum; with no shown window the result stays 0 by 0.
    need.cols = std::max(need.cols, SurfaceCols(t));
    need.rows = std::max(need.rows, SurfaceRows(t));
  }
  return need;
}

}  // namespace refit::platform
