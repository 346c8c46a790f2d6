// What a control class needs from the user-interface core: registration by class name (so a
// dialog template can name it), per-window data, drawing through the top-level window's drawing
// surface (in its pixels, laid out by its metrics), notifying the parent, taking part in the
// action script, and running a nested input loop (drop-down lists, menus). The core's built-in
// classes (Button, Static, ListBox, Edit) are written on this header; the common controls
// (msctls_progress32, SysTreeView32, ComboBoxEx32, in platform/commctrl/) are files of their
// own in the same way, registered by a call from the program entry (InitCommonControls). See
// docs/platform.md, "Adding a control class".
#ifndef TTFREFIT_PLATFORM_INCLUDE_UI_UI_CONTROL_H_
#define TTFREFIT_PLATFORM_INCLUDE_UI_UI_CONTROL_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cell_grid.h"
#include "drawing_surface.h"
#include "presentation.h"
#include "resource_table.h"
#include "ui_core.h"
#include "win32_user.h"

namespace refit::platform {
class CellSurface;
}

namespace refit::platform::ui {

// ---- Script actions ----

// The result of an action that a control class was asked to carry out.
struct ActionOutcome {
  enum class Status { kDone, kNotSupported, kFailed };
  Status status = Status::kNotSupported;
  std::string message;  // for kFailed: what was found, e.g. "no entry \"x\" in list box 1002"

  static ActionOutcome Done() { return {Status::kDone, {}}; }
  static ActionOutcome NotSupported() { return {Status::kNotSupported, {}}; }
  static ActionOutcome Failed(std::string message) { return {Status::kFailed, std::move(message)}; }
};

// Called for an action naming a control of this class (select, type, expand, ...), after the
// core checked that the control exists in the active dialog. The action's text arguments are
// UTF-8; ActionTextAnsi converts the text argument. kNotSupported lets the core try its
// generic handling and then report that the control does not take the action.
using ScriptActionHook = ActionOutcome (*)(HWND control, const ScriptAction& action);

// A verb of the action script that is not tied to one control class, e.g. a dialog of the
// layer's own; the core looks these up after its own verbs.
using ScriptVerbHandler = ActionOutcome (*)(const ScriptAction& action);
void RegisterScriptVerb(std::string_view verb, ScriptVerbHandler handler);

// The action's text argument (after the control id) converted to ANSI.
std::string ActionTextAnsi(const ScriptAction& action);
// The dialog that actions address: the topmost shown dialog that is not a message box.
HWND ScriptTargetDialog();

// ---- Control classes ----

struct ControlClass {
  std::string_view name;  // window class name, compared case-insensitively
  WNDPROC proc = nullptr;
  UINT style = 0;  // CS_* bits
  ScriptActionHook script_action = nullptr;
};

// Registers (or replaces) a class; also reachable through RegisterClassA.
void RegisterControlClass(const ControlClass& control_class);

// Per-window data of a control, owned by the core and released when the window is destroyed.
void SetWindowData(HWND hwnd, std::shared_ptr<void> data);
std::shared_ptr<void> GetWindowDataPtr(HWND hwnd);
template <typename T>
T* WindowData(HWND hwnd) {
  return static_cast<T*>(GetWindowDataPtr(hwnd).get());
}

// The object of a class library that stands for the window (its CWnd), or null.
void SetWindowObject(HWND hwnd, void* object);
void* GetWindowObject(HWND hwnd);

// Called for every window after WM_NCDESTROY, before its handle becomes invalid.
using WindowDestroyedHook = void (*)(HWND hwnd);
void AddWindowDestroyedHook(WindowDestroyedHook hook);

// The next window created on this thread is handed to `hook` right after it exists and before
// any message reaches it (so a class library object can attach itself first).
void HookNextWindowCreate(std::function<void(HWND)> hook);

// ---- Geometry ----

// A surface of cells counts kCellWidth x kCellHeight pixels to a cell (its dialog units are
// then 2 x 2 pixels); a surface of pixels sizes everything from its SurfaceMetrics.
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;

struct CellRect {
  int col = 0;
  int row = 0;
  int cols = 0;
  int rows = 0;
};

// The cells of a window's client area: its size in cells (col and row 0).
CellRect ClientCells(HWND hwnd);
// The client pixel position of the centre of client cell col,row.
POINT CellCenter(HWND hwnd, int col, int row);
// The client cell that holds client pixel `point`.
void PointToCell(HWND hwnd, POINT point, int* col, int* row);
// The screen cell rectangle of a window (for hit tests and popups placed under a control).
CellRect ScreenCells(HWND hwnd);

// ---- Drawing ----

// The drawing context of a device context from BeginPaint or GetDC: the top-level window's
// drawing surface with its viewport on the DC's window, so that pixel 0,0 is the top-left corner
// of its client area and drawing is clipped to the window and its parents. Controls draw through
// surface() in pixels and lay themselves out by metrics(); on a surface of cells every size in
// the metrics is whole cells, so such a layout draws exactly the cells it always did.
class Painter {
 public:
  explicit Painter(HDC hdc);
  bool valid() const { return valid_; }

  // The surface, its viewport set to this window (an empty surface when not valid()).
  DrawingSurface& surface();
  const SurfaceMetrics& metrics() const;
  // The surface for measuring text, also when not valid() (a minimised window's controls): the
  // window's surface; for a context of no window, one of the top-level windows' surfaces.
  const DrawingSurface& measurer() const;
  // The client area in pixels of the surface.
  int width() const { return width_; }
  int height() const { return height_; }
  PixelRect client() const { return PixelRect{0, 0, width_, height_}; }
  // A rectangle given to a GDI call (client pixels of the DC's window) in the surface's pixels:
  // on a surface of cells it covers the cells whose centres lie inside it, as the cells of such
  // a call always did; on a surface of pixels it is the rectangle itself.
  PixelRect FromClient(const RECT& rect) const;
  // The position of client pixel x,y on the surface (viewport pixels); snapped to its cell
  // like FromClient on a surface of cells.
  POINT PointFromClient(int x, int y) const;

  // The top-level's cells, null on a surface of pixels.
  const CellGrid* cells() const;
  // The client area's top-left corner in the top-level surface's pixels.
  POINT origin() const { return POINT{origin_x_, origin_y_}; }

 private:
  void Apply();

  DrawingSurface* surface_ = nullptr;
  CellSurface* cell_surface_ = nullptr;  // the same surface when it is one of cells
  bool valid_ = false;
  int origin_x_ = 0;  // the client area's top-left corner in surface pixels
  int origin_y_ = 0;
  PixelRect clip_;  // in surface pixels
  int width_ = 0;
  int height_ = 0;
  POINT client_offset_{0, 0};  // of the window's client area in its top-level's client area
};

// The attributes a control's cells start from: `role`, greyed when the window is disabled.
CellAttr ControlAttr(HWND hwnd, CellRole role);
bool HasFocus(HWND hwnd);

// ANSI text (the code page) as cells' code points, for drawing.
std::u32string AnsiToCells(std::string_view ansi);
// A label without its "&" marks, and the index of its mnemonic character (-1 when none).
struct PlainLabel {
  std::u32string text;
  int mnemonic = -1;
};
PlainLabel StripMnemonic(std::u32string_view label);
// The mnemonic of a label as an upper-case character, or 0.
char32_t MnemonicOf(std::string_view ansi_label);
// Breaks text into lines of at most `width` columns: at blanks where there are some, between
// any two wide characters, and inside a word longer than a line; "\n" and "\r\n" end lines.
std::vector<std::u32string> WrapText(std::u32string_view text, int width);
// The same in `width` pixels, each character measured by `surface`.
std::vector<std::u32string> WrapText(std::u32string_view text, int width,
                                     const DrawingSurface& surface);

// ---- Icons ----

// An icon drawn from a resource picture; the core keeps one handle per resource.
HICON IconFromResource(const res::IconResource* icon);
// An icon with pixels of its own (width x height ARGB, 0xAARRGGBB) that a surface of cells
// shows as up to two rows of symbols; destroyed with DestroyIcon.
HICON CreatePictureIcon(int width, int height, const std::uint32_t* argb,
                        std::u32string_view top_row, std::u32string_view bottom_row = {});
// The resource id of an icon made from a resource (0 for any other icon).
int IconResourceId(HICON icon);
// What an icon shows: its pixels and its symbol rows, valid while the icon lives (an empty
// picture for a handle that names no icon).
Picture IconPicture(HICON icon);
// Draws an icon into `rect` (pixels of the painter's viewport).
void DrawIconIn(Painter& painter, const PixelRect& rect, HICON icon);

// ---- Notifications ----

// WM_COMMAND to the parent: (id, code) and the control's handle.
void NotifyParentCommand(HWND control, UINT code);
// WM_NOTIFY to the parent, with hwndFrom and idFrom filled in; returns the parent's result.
LRESULT NotifyParent(HWND control, NMHDR* header);

// ---- Input ----

// Runs a nested input loop: every input event goes to `handler` first (true: it used the
// event); unused events are handled as usual. Ends when `done` returns true. An event that
// belongs to the enclosing loop (e.g. an action for another window) may be put back with
// PutBackEvent so that the loop after this one sees it first.
void RunInputLoop(const std::function<bool()>& done,
                  const std::function<bool(const InputEvent&)>& handler);
void PutBackEvent(InputEvent event);
// Whether a mouse event lies in the client area of `hwnd`, and where (client pixels), for a
// nested loop that hit-tests its own window: the same for clicks at cells and at pixels.
bool MouseInWindow(const MouseInput& mouse, HWND hwnd, POINT* client);
// Handles one event as the top-level loop would (keys to the focus, clicks hit-tested).
void DispatchInput(const InputEvent& event);

// Transcript helper: ANSI fields are converted to UTF-8.
void TranscriptAnsi(std::initializer_list<std::string_view> fields);

// ---- For the class library ----

// Creates a dialog from a template (owned by `owner`'s top-level window), runs it modally and
// destroys it; -1 when it cannot be created. `on_created` sees the window before any message.
INT_PTR RunDialog(const res::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                  const std::function<void(HWND)>& on_created, bool message_box = false);
// Fills the cells a client rectangle of the DC's window covers, in the role of `color`.
void FillRectColor(HDC hdc, const RECT& rect, COLORREF color);
// Whether `hdc` names a device context that has not been released.
bool IsDeviceContext(HDC hdc);
// Whether any top-level window is shown (a program runs until none is).
bool AnyTopLevelWindowShown();

}  // namespace refit::platform::ui

#endif  // TTFREFIT_PLATFORM_INCLUDE_UI_UI_CONTROL_H_
