// Internal state of the user-interface core: the window table, classes, focus and activation,
// z order, device contexts, icons, menus, the pending input and the composed screen. One
// thread uses it; every public Win32 call of the core works on this state.
#ifndef TTFREFIT_PLATFORM_UI_CORE_H_
#define TTFREFIT_PLATFORM_UI_CORE_H_

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cell_grid.h"
#include "cell_surface.h"
#include "drawing_surface.h"
#include "presentation.h"
#include "resource_table.h"
#include "ui_control.h"
#include "ui_core.h"
#include "win32_user.h"

namespace refit::platform::ui {

struct WindowClassEntry {
  std::string name;
  WNDPROC proc = nullptr;
  UINT style = 0;
  ScriptActionHook script_action = nullptr;
  HICON icon = nullptr;
  HBRUSH background = nullptr;
};

struct MenuItem {
  UINT flags = 0;  // MF_* state and kind bits
  UINT id = 0;
  std::string text;  // ANSI, may hold "&" mnemonics and a tab before the accelerator
  HMENU popup = nullptr;
};

struct Menu {
  HMENU handle = nullptr;
  std::vector<MenuItem> items;
  HWND system_owner = nullptr;  // the window whose system menu this is
};

struct DialogState {
  DLGPROC proc = nullptr;
  LONG_PTR msg_result = 0;
  LONG_PTR user = 0;
  int template_id = 0;
  std::string template_name;
  bool is_message_box = false;
  bool end_requested = false;
  INT_PTR result = 0;
  UINT def_id = IDOK;
  HWND last_focus = nullptr;
  int modal_depth = 0;  // > 0 while its modal loop runs
};

// Cells (or pixels) the frame of a top-level window takes on each side.
struct NonClient {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Where the parts of a top-level window's caption lie, in pixels of its surface; all empty for
// a window without a caption.
struct CaptionLayout {
  PixelRect bar;
  PixelRect system_menu;  // empty without a system menu, or on pixels without its picture
  PixelRect close;        // empty without a close box
  PixelRect text;
};

struct Window {
  Window() = default;
  // Hands the top-level window's surface back to whoever made it.
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND handle = nullptr;
  const WindowClassEntry* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  int id = 0;
  std::string text;               // ANSI
  Window* parent = nullptr;       // null for top-level windows
  HWND owner = nullptr;           // top-level windows: the owner window
  std::vector<Window*> children;  // in creation (z and tab) order
  RECT rect{};        // pixels: children relative to the parent's client, top-levels on screen
  SIZE client{0, 0};  // client size in pixels
  bool iconic = false;
  SIZE restore_client{0, 0};
  LONG_PTR user_data = 0;
  std::shared_ptr<void> data;
  void* object = nullptr;
  HFONT font = nullptr;
  HICON icon_big = nullptr;
  HICON icon_small = nullptr;
  HMENU system_menu = nullptr;
  bool needs_paint = false;
  bool erase = false;
  bool redraw = true;
  bool destroying = false;
  bool placed = false;  // top-levels: positioned by the program rather than centred
  std::unique_ptr<DialogState> dialog;
  // Top-levels: what they are drawn on, frame included; made and owned by the presentation
  // (Core::NewSurface), given back when the window is freed.
  DrawingSurface* surface = nullptr;
  // Top-level windows: where the caret of the focused edit field was last drawn, in the
  // surface's pixels (for an input method's candidate window), and that field; null when none.
  HWND caret_owner = nullptr;
  PixelRect caret;
  int screen_col = 0;
  int screen_row = 0;
};

struct DcRecord {
  HWND hwnd = nullptr;
  bool paint = false;  // from BeginPaint
  HFONT font = nullptr;
  int bk_mode = OPAQUE;
  COLORREF text_color = 0;
  COLORREF bk_color = 0xFFFFFF;
};

struct IconRecord {
  const res::IconResource* resource = nullptr;
  int system_id = 0;  // IDI_* ordinal for the system icons
  std::u32string rows[2];
  // Its pixels at their own size, 0xAARRGGBB (empty for symbol and system icons).
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
  bool shared = true;  // loaded icons are shared and never destroyed
};

struct FontRecord {
  std::string typeface;
  int point_size = 0;
  int weight = 0;
  BYTE charset = 1;
};

class Core {
 public:
  static Core& Get();

  // ---- Windows ----
  Window* Find(HWND hwnd) const;
  Window* Create(const WindowClassEntry* cls, DWORD ex_style, DWORD style, std::string text,
                 Window* parent, HWND owner, int id);
  void Destroy(Window* w);
  const WindowClassEntry* FindClass(std::string_view name) const;
  WindowClassEntry* AddClass(const ControlClass& control_class);
  Window* TopLevelOf(Window* w) const;
  bool IsVisibleChain(const Window* w) const;
  bool IsEnabledChain(const Window* w) const;

  // Top-level windows from bottom to top; BringToTop, Create and Destroy change the order.
  const std::vector<HWND>& z_order() const { return z_order_; }
  void BringToTop(Window* top);
  void Activate(Window* top);
  HWND active() const { return active_; }
  // Whether the program has the desktop's focus: without it the active window's caption is
  // drawn inactive (WM_NCACTIVATE), as when another application is in front.
  bool foreground() const { return foreground_; }
  void SetForeground(bool foreground);
  void set_active(HWND h) { active_ = h; }
  HWND focus() const { return focus_; }
  void set_focus(HWND h) { focus_ = h; }
  // The window that gets the mouse while the left button is held (SetCapture).
  HWND capture() const { return capture_; }
  void set_capture(HWND h) { capture_ = h; }

  // ---- Layout ----
  NonClient NonClientOf(const Window* top) const;
  // The frame of a top-level window in pixels of its surface: NonClientOf in cells on a surface
  // of cells, else from the surface's metrics.
  NonClient FramePixels(const Window* top) const;
  // Recomputes the surface size and screen position of a top-level window: on cells snapped to
  // whole cells, on pixels the frame from the metrics around the client area.
  void LayoutTopLevel(Window* top);
  CaptionLayout CaptionOf(const Window* top) const;
  // Whether a caption with a system menu shows a picture before its text: not for a window
  // with a modal frame (WS_EX_DLGMODALFRAME, a dialog's DS_MODALFRAME) and no icon of its own,
  // as Windows 2000 draws it; such a window's system menu opens only from the keyboard.
  bool CaptionHasPicture(const Window* top) const;
  void LayoutAll();
  GridSize screen_size() const { return screen_size_; }
  void RefreshScreenSize();

  // ---- Painting ----
  void Invalidate(Window* w, bool erase);
  void PaintPending(Window* w);
  void PaintNonClient(Window* top);
  void Compose();
  void Flush(bool everything);
  const CellGrid& screen() const { return screen_; }

  // ---- Device contexts ----
  HDC NewDc(HWND hwnd, bool paint);
  // The state of a context, null once it was released (or for its window's destruction).
  DcRecord* FindDc(HDC hdc);
  bool ReleaseDc(HDC hdc);

  // ---- Icons, fonts, menus ----
  // A new icon handle for `icon`.
  HICON AddIcon(IconRecord icon);
  const IconRecord* FindIcon(HICON icon) const;
  // Destroys an icon that is not shared; false when the handle names no icon.
  bool DestroyIcon(HICON icon);
  HFONT NewFont(FontRecord font);
  bool IsFont(HFONT font) const { return fonts_.count(font) != 0; }
  HMENU NewMenu();
  Menu* FindMenu(HMENU menu);
  bool DestroyMenu(HMENU menu) { return menus_.erase(menu) != 0; }

  // ---- Input ----
  // Messages posted and not delivered yet, first in first out.
  void Post(const MSG& msg) { posted_.push_back(msg); }
  bool TakePosted(MSG* msg);
  // Input events handed back by a nested loop, taken before any new input.
  void PutBack(InputEvent event) { put_back_.push_front(std::move(event)); }
  bool TakePutBack(InputEvent* event);
  Presentation* presentation() const { return presentation_.get(); }
  // The sizes windows are laid out by: the presentation's metrics (those of its surfaces).
  const SurfaceMetrics& metrics() const { return metrics_; }
  // Dialog units to pixels, from the metrics' dialog base units (x = dlu * base_x / 4,
  // y = dlu * base_y / 8, rounded): 2 pixels a unit on cells.
  int DluToX(int dlu) const;
  int DluToY(int dlu) const;
  // Installs `p`; the top-level windows get new surfaces from it.
  void set_presentation(std::unique_ptr<Presentation> p);
  // A surface for a top-level window, or for measuring on: the presentation's, or one of cells
  // the core keeps while there is no presentation. DropSurface gives it back.
  DrawingSurface* NewSurface();
  void DropSurface(DrawingSurface* surface);
  TranscriptSink* transcript() const { return transcript_.get(); }
  void set_transcript(std::unique_ptr<TranscriptSink> t) { transcript_ = std::move(t); }
  void AddVerb(std::string_view verb, ScriptVerbHandler handler) {
    verbs_[std::string(verb)] = handler;
  }
  // The handler of a script verb of the layer, null when none is registered.
  ScriptVerbHandler FindVerb(std::string_view verb) const;

  // The next window created is handed to `hook` before any message reaches it.
  void HookNextCreate(std::function<void(HWND)> hook) { create_hook_ = std::move(hook); }
  void AddDestroyedHook(WindowDestroyedHook hook) { destroyed_hooks_.push_back(hook); }
  const std::string& script_name() const { return script_name_; }
  void set_script_name(std::string name) { script_name_ = std::move(name); }
  // Nested modal loops and menus, innermost last, for the end-of-input message.
  void EnterModal(HWND owner) { modal_stack_.push_back(owner); }
  void LeaveModal() { modal_stack_.pop_back(); }
  HWND InnermostModal() const { return modal_stack_.empty() ? nullptr : modal_stack_.back(); }

  ULONG_PTR NextHandle() { return next_handle_ += 4; }

 private:
  Core();
  void RegisterBuiltinClasses();
  void LayoutTopLevelPixels(Window* top);
  // How many minimised windows lie below `top` in the z order.
  int IconicIndex(const Window* top) const;

  std::map<ULONG_PTR, std::unique_ptr<Window>> windows_;
  std::vector<std::unique_ptr<WindowClassEntry>> classes_;
  std::vector<HWND> z_order_;
  HWND active_ = nullptr;
  bool foreground_ = true;
  HWND focus_ = nullptr;
  HWND capture_ = nullptr;
  GridSize screen_size_{100, 32};
  CellGrid screen_;
  CellGrid shown_;  // what the presentation was last sent
  bool shown_valid_ = false;
  std::map<HDC, DcRecord> dcs_;
  std::map<HICON, IconRecord> icons_;
  std::map<HFONT, FontRecord> fonts_;
  std::map<HMENU, Menu> menus_;
  std::deque<InputEvent> put_back_;
  std::deque<MSG> posted_;
  std::unique_ptr<Presentation> presentation_;
  // The surfaces made while there was no presentation.
  std::vector<std::unique_ptr<DrawingSurface>> own_surfaces_;
  SurfaceMetrics metrics_;
  std::unique_ptr<TranscriptSink> transcript_;
  std::map<std::string, ScriptVerbHandler, std::less<>> verbs_;
  std::function<void(HWND)> create_hook_;
  std::vector<WindowDestroyedHook> destroyed_hooks_;
  std::vector<HWND> modal_stack_;
  std::string script_name_ = "script";
  ULONG_PTR next_handle_ = 0x10000;
};

// A surface borrowed for measuring on (Core::NewSurface), given back when this goes.
struct SurfaceDropper {
  void operator()(DrawingSurface* surface) const;
};
using ScratchSurface = std::unique_ptr<DrawingSurface, SurfaceDropper>;

inline Window* W(HWND hwnd) {
  return Core::Get().Find(hwnd);
}

// The cells of a top-level window drawn on a surface of cells, else null.
inline CellSurface* CellSurfaceOf(const Window* top) {
  return top->surface ? dynamic_cast<CellSurface*>(top->surface) : nullptr;
}
// A top-level window's size in screen cells.
inline int SurfaceCols(const Window* top) {
  return top->surface ? top->surface->width() / kCellWidth : 0;
}
inline int SurfaceRows(const Window* top) {
  return top->surface ? top->surface->height() / kCellHeight : 0;
}

// Cells: the first cell whose centre lies at or after pixel `px` (columns and rows).
int CellColAt(int px);
int CellRowAt(int py);
// A window's client origin in its top-level's client cells, and its size in cells.
CellRect ClientCellsInTop(const Window* w);
// Pixel offset of a window's client area from its top-level's client area.
POINT ClientOffsetInTop(const Window* w);

inline constexpr const char* kDialogClass = "#32770";
inline constexpr const char* kMenuClass = "#32768";

// The dialog manager's handling of a key for dialog `dlg`; true when it used the key.
bool DialogKey(Window* dlg, const KeyInput& key);
// Sends WM_KEYDOWN (and WM_CHAR) for a key to a window.
void SendKeyToWindow(HWND hwnd, const KeyInput& key);
// The modifiers of the key whose messages are being delivered (GetKeyState).
KeyInput HeldKeyState();
UINT VirtualKeyOf(const KeyInput& key);
// Opens the system menu of a top-level window and runs it until an item is chosen or the
// menu is closed; the chosen command is then sent as WM_SYSCOMMAND.
void TrackSystemMenu(Window* top, bool by_keyboard);
// Builds the standard items of a window's system menu when it has none yet.
HMENU EnsureSystemMenu(Window* top);
// Runs the modal loop of a dialog until EndDialog; returns its result.
INT_PTR RunModalLoop(Window* dlg);
// Next input event: put-back events first, then posted messages are delivered, then the
// presentation is asked (after the screen is brought up to date).
InputEvent NextInput();
// Carries out a scripted action; fails the script when it cannot be done.
void RunScriptAction(const ScriptAction& action);
// Delivers the messages posted so far.
void DeliverPosted();
// Dialog item navigation.
Window* NextTabItem(Window* dlg, Window* from, bool previous);
Window* NextGroupItem(Window* dlg, Window* from, bool previous);
// Sets the focus within a dialog the way the dialog manager does (selecting an edit's text,
// moving the default button).
void DialogSetFocus(Window* dlg, Window* control, bool select_text);
// Gives the default-button look to the focused push button, else to the dialog's default id.
void UpdateDefaultButton(Window* dlg, Window* focus);
// Frees the windows destroyed so far once no message is being handled.
void FreeDestroyedWindows();
// Where a window lies on the screen, in cells (an empty place for null or a stale handle).
ScreenPlace ScreenPlaceOf(HWND hwnd);
// Brackets a synchronous message call: windows destroyed meanwhile are freed only when no
// call is in progress.
void BeginSendMessage();
void EndSendMessage();
// A left click (or double click) at the centre of a control, as from the mouse.
void SimulateClick(HWND control, bool double_click);
// Emits the `dialog` transcript line.
void NoteDialogShown(Window* dlg);
// "dialog 102 \"caption\"", "message box \"caption\"", ... in UTF-8, for messages to the user.
std::string WindowDescription(const Window* w);
// The window in transcript lines (ANSI): a dialog's template id, "message", else its text.
std::string WindowLabel(const Window* w);

}  // namespace refit::platform::ui

#endif  // TTFREFIT_PLATFORM_UI_CORE_H_
