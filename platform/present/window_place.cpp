/*
 * Turns the rectangles of the active and the focused window from pixels into cells of 8 by 16.
 */
#include "window_place.h"

#include "win32_user.h"

namespace refit::platform::terminal {
namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

WindowPlace PlaceOf(HWND hwnd) {
  WindowPlace place;
  RECT rect{};
  if (hwnd == nullptr || !GetWindowRect(hwnd, &rect)) return place;
  place.window = hwnd;
  // Pixels 10 to 20 across give cells [1, 3), so partly covered cells count at both ends.
  place.left = rect.left / kCellWidth;
  place.top = rect.top / kCellHeight;
  place.right = (rect.right + kCellWidth - 1) / kCellWidth;
  place.bottom = (rect.bottom + kCellHeight - 1) / kCellHeight;
  return place;
}

}  // namespace

WindowPlace ActiveWindowPlace() {
  return PlaceOf(GetActiveWindow());
}

WindowPlace FocusPlace() {
  return PlaceOf(GetFocus());
}

}  // namespace refit::platform::terminal
