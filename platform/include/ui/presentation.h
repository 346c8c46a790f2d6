// The presentation seam of the user-interface core: what a presentation implements and what it
// is given. The core lays the windows out and has each top-level window draw itself on a
// drawing surface the presentation makes and owns (cells by default, see drawing_surface.h);
// the core borrows it for as long as the window lives. A presentation then shows what it is
// given in one of two ways: the composed screen of cells (runs of cells, with the screen's
// layout before each update: headless and terminal), or each shown top-level window on its own
// (ShowWindows with a ShownWindow each, when WantsWindows: the window presentation, which
// draws on surfaces of pixels). Either way it flushes, reports the screen size and waits for the
// next input event (a key, a press at a cell or at a pixel of a window, a resize, a scripted
// action, or the end of all input). The core's own side (the cell grid, installing a
// presentation, the transcript, failing a script) is in cell_grid.h and ui_core.h.
//
// A character of East Asian width Wide or Fullwidth takes two cells: a lead cell (width 2) and a
// trail cell (width 0) right of it.
#ifndef TTFREFIT_PLATFORM_INCLUDE_UI_PRESENTATION_H_
#define TTFREFIT_PLATFORM_INCLUDE_UI_PRESENTATION_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace refit::platform {

// ---- Cells ----

// What a cell belongs to; a presentation chooses colours or video attributes for each role.
enum class CellRole : std::uint8_t {
  kDesktop,          // the screen behind all windows
  kFace,             // dialog face and the text on it
  kFrame,            // window borders
  kCaption,          // caption bar of the active window
  kCaptionInactive,  // caption bar of the other windows
  kButton,           // push buttons
  kField,            // the white inside of list boxes and edit fields
  kSelection,        // the selected entry of a list
  kProgressEmpty,    // the part of a progress bar not reached yet
  kProgressFill,     // the reached part of a progress bar
  kMenu,             // popup menu items
  kMenuHighlight,    // the highlighted menu item
  kIcon,             // icon pictures
};

// Modifiers over the role.
enum CellFlag : std::uint8_t {
  kCellFocused = 1,    // part of the control that has the keyboard focus
  kCellDisabled = 2,   // a disabled control's text (greyed)
  kCellDefault = 4,    // the dialog's default push button
  kCellUnderline = 8,  // the mnemonic character of a label ("&A")
  kCellPressed = 16,   // a push button held down
};

// No colour of its own: the cell takes its role's colours.
inline constexpr std::uint8_t kNoColour = 0xFF;

struct CellAttr {
  CellRole role = CellRole::kDesktop;
  std::uint8_t flags = 0;
  // A picture's own colours (an icon drawn with half blocks), as indices of the 16 standard
  // terminal colours (0 black ... 7 white, 8 ... 15 their bright forms), or kNoColour.
  std::uint8_t fg = kNoColour;
  std::uint8_t bg = kNoColour;

  friend bool operator==(const CellAttr&, const CellAttr&) = default;
};

struct Cell {
  char32_t ch = U' ';
  CellAttr attr;
  std::uint8_t width = 1;  // 1 narrow, 2 lead of a wide character, 0 its trail

  friend bool operator==(const Cell&, const Cell&) = default;
};

// ---- Input ----

enum class KeyCode : std::uint8_t {
  kNone,
  kChar,  // a printable character in KeyInput::ch
  kEnter,
  kEscape,
  kTab,
  kSpace,
  kBackspace,
  kDelete,
  kInsert,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

struct KeyInput {
  KeyCode code = KeyCode::kNone;
  char32_t ch = 0;  // for kChar; letters as typed (case kept)
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// What the left button did: a whole click (pressed and released at once), or, from a
// presentation that reports them apart, its press, the pointer's motion while it is held and its
// release.
enum class MousePhase : std::uint8_t { kClick, kPress, kDrag, kRelease };

struct MouseInput {
  int col = 0;  // screen cell (when `window` is 0)
  int row = 0;
  bool right = false;         // right button instead of the left one
  bool double_click = false;  // the second click of a double click
  MousePhase phase = MousePhase::kClick;
  bool shift = false;  // the modifier keys held
  bool control = false;
  // A presentation of pixels says where the pointer is in its own terms: the ShownWindow id of
  // the top-level window and the pixel x,y in that window's surface (frame included).
  std::uintptr_t window = 0;
  int x = 0;
  int y = 0;
  // Notches the wheel turned (positive away from the user); a wheel event clicks nothing.
  int wheel = 0;
};

// One line of an action script, for the core to carry out (see docs/headless.md).
struct ScriptAction {
  int line = 0;                    // line number in the script, from 1
  std::string verb;                // first word, e.g. "click"
  std::vector<std::string> words;  // the words after the verb, split at blanks (UTF-8)
  std::string rest;                // everything after the verb and one blank (UTF-8)
  std::string text;                // everything after the verb, the first word and a blank
  std::string source;              // the whole line as written
  std::string script_dir;          // folder of the script, for relative file names
};

struct InputEvent {
  enum class Kind : std::uint8_t {
    kKey,
    kMouse,
    kResize,  // the screen size changed; ask ScreenSize()
    // The program's windows lost the desktop's focus to another program or got it back
    // (`foreground`): the active window's caption shows it.
    kForeground,
    kAction,  // a scripted action
    kEnd,     // no input will ever come again; `end_reason` says why
  };
  Kind kind = Kind::kEnd;
  KeyInput key;
  MouseInput mouse;
  ScriptAction action;
  bool foreground = true;  // for kForeground
  std::string end_reason;
  int end_line = 0;  // for kEnd from a script: the line after the last one read
};

// ---- The seam ----

struct GridSize {
  int cols = 0;
  int rows = 0;
};

// Where a window lies on the core's screen: cells [left, right) x [top, bottom); `window`
// identifies it, null when there is none.
struct ScreenPlace {
  const void* window = nullptr;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  friend bool operator==(const ScreenPlace&, const ScreenPlace&) = default;
};

// What the core shows, given to the presentation before each screen update: the size of the
// core's grid of cells, the smallest screen on which every shown window fits (a screen smaller
// than that cannot show the windows whole), and where the active window and the control with
// the focus lie (what a presentation that shows part of the screen keeps in view).
struct ScreenLayout {
  GridSize grid;
  GridSize required;
  ScreenPlace active;
  ScreenPlace focus;
};

class CellGrid;
class DrawingSurface;
struct SurfaceMetrics;

// A shown top-level window, for presentations that give each one a window of its own (the
// window presentation) rather than showing the composed screen. Listed bottom to top.
struct ShownWindow {
  std::uintptr_t id = 0;     // stable while the window lives
  std::uintptr_t owner = 0;  // the owner's id, 0 when none
  // What the window is drawn on (the surface NewSurface made).
  const DrawingSurface* surface = nullptr;
  int col = 0;  // where the core placed it on the screen grid
  int row = 0;
  int x = 0;  // where the core placed it in screen pixels (on pixels: a popup's place)
  int y = 0;
  std::string caption;        // UTF-8
  bool active = false;        // the active window
  bool foreground = true;     // the program has the desktop's focus (an active caption shows)
  bool enabled = true;        // false while a modal window is up over it
  bool framed = false;        // a frame of one cell around the client area
  bool captioned = false;     // the top row is the caption (system menu box, text, close box)
  bool system_menu = false;   // the caption has the system-menu and close boxes
  bool menu_picture = true;   // the system-menu box shows a picture (not a modal frame's)
  bool close_greyed = false;  // the close box is greyed (a Yes/No message box)
  bool iconic = false;        // minimised: a tile
  // The caret of the focused edit field: its top in the surface's pixels and its height, 0
  // when there is none.
  int caret_x = 0;
  int caret_y = 0;
  int caret_height = 0;
  int icon_size = 0;  // the window's small icon: icon_size x icon_size ARGB pixels
  std::vector<std::uint32_t> icon_argb;
  // The window's big icon at 32 x 32 and 48 x 48 ARGB pixels (empty without one), for a
  // window manager's task list and switcher.
  std::vector<std::uint32_t> icon32_argb;
  std::vector<std::uint32_t> icon48_argb;
};

class Presentation {
 public:
  Presentation();
  virtual ~Presentation();
  Presentation(const Presentation&) = delete;
  Presentation& operator=(const Presentation&) = delete;

  virtual std::string_view Name() const = 0;
  virtual GridSize ScreenSize() = 0;
  // The part of the screen a person sees at once: smaller than ScreenSize() where the
  // presentation scrolls a taller screen through a viewport (the terminal on a short window).
  virtual GridSize VisibleSize() { return ScreenSize(); }
  // The layout of what the core is about to draw; called before the cells of each update.
  virtual void SetLayout(const ScreenLayout& layout) { (void)layout; }
  // A run of cells of one row, left to right (wide characters as lead and trail cells).
  virtual void DrawRun(int col, int row, const Cell* cells, int count) = 0;
  // Makes everything drawn so far visible.
  virtual void Flush() = 0;
  // Blocks until there is input. Never returns kEnd and then input again.
  virtual InputEvent NextEvent() = 0;
  // Input that was given but not used when the program ends, described for the user (e.g.
  // the first unread line of a script); empty when there is none.
  virtual std::string UnusedInput() { return {}; }
  // The user interface shows or hides its busy (wait) cursor.
  virtual void SetBusy(bool busy) { (void)busy; }
  // Called once before the process ends, to give the screen back.
  virtual void Shutdown() {}
  // A presentation that shows each top-level window on its own says so; it is then given the
  // shown windows, with their own cells, before each Flush.
  virtual bool WantsWindows() const { return false; }
  virtual void ShowWindows(const std::vector<ShownWindow>& windows) { (void)windows; }
  // What a top-level window is drawn on, one surface per top-level window. The presentation
  // makes it and owns it; the core draws on it until it hands it back with DropSurface (when
  // the window is gone, or before the presentation is replaced). The default is a surface of
  // character cells.
  virtual DrawingSurface* NewSurface();
  // Frees a surface NewSurface made; one it did not make is left alone.
  virtual void DropSurface(DrawingSurface* surface);
  // The sizes the core lays windows out by: those of the surfaces NewSurface makes (the cell
  // metrics by default).
  virtual SurfaceMetrics Metrics();

 private:
  // The surfaces the default NewSurface made.
  std::vector<std::unique_ptr<DrawingSurface>> surfaces_;
};

// What main() hands a presentation factory.
struct PresentationOptions {
  int tty_in_fd = 0;        // the terminal's input
  int tty_out_fd = -1;      // the original standard output, before it was sent away
  std::string script_path;  // TTFREFIT_SCRIPT, empty when not set
  GridSize screen;          // requested size (TTFREFIT_SCREEN), 0 x 0 for the default
};

using PresentationFactory = std::unique_ptr<Presentation> (*)(const PresentationOptions& options,
                                                              std::string* error);

}  // namespace refit::platform

#endif  // TTFREFIT_PLATFORM_INCLUDE_UI_PRESENTATION_H_
