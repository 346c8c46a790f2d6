// Where the active window and the focused control lie on the core's screen, in cells: what the
// terminal's viewport follows. Kept apart from the ncurses code, whose macros clash with the
// Win32 names.
#ifndef TTFREFIT_PLATFORM_PRESENT_WINDOW_PLACE_H_
#define TTFREFIT_PLATFORM_PRESENT_WINDOW_PLACE_H_

namespace refit::platform::terminal {

struct WindowPlace {
  const void* window = nullptr;  // identifies the window; null when there is none
  int left = 0;                  // cells [left, right) x [top, bottom) of the screen
  int top = 0;
  int right = 0;
  int bottom = 0;

  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

WindowPlace ActiveWindowPlace();
WindowPlace FocusPlace();

}  // namespace refit::platform::terminal

#endif  // TTFREFIT_PLATFORM_PRESENT_WINDOW_PLACE_H_
