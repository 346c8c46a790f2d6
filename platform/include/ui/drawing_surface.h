// What a top-level window is drawn on: a small drawing surface with two implementations, a grid
// of character cells (what the terminal and headless presentations show) and pixels (the window
// presentation). Controls and the core draw through it in pixels of the window being painted;
// the surface decides what a button face, an edge, a check box or a line of text looks like,
// and it measures text. A surface of cells counts kCellWidth x kCellHeight pixels to a cell and
// draws every shape as characters; a surface of pixels draws the classic 3D look.
//
// Coordinates are pixels relative to the origin set by SetViewport (a window's client area);
// drawing is clipped to the viewport's clip rectangle. Colours are roles (CellRole) with flags
// (CellFlag): the surface of cells keeps them in its cells, a surface of pixels maps them to the
// system colours.
#ifndef TTFREFIT_PLATFORM_INCLUDE_UI_DRAWING_SURFACE_H_
#define TTFREFIT_PLATFORM_INCLUDE_UI_DRAWING_SURFACE_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "presentation.h"

namespace refit::platform {

class CellGrid;

// Sizes the core and the controls lay themselves out by, in pixels of the surface.
struct SurfaceMetrics {
  bool cells = true;      // a surface of character cells
  int char_width = 8;     // average width of the dialog font's letters (dialog base unit x)
  int line_height = 16;   // height of a line of text: list, tree and menu items, edit fields
  int ascent = 12;        // the font's ascent, for text drawn on a baseline
  int scroll_size = 8;    // width of a vertical scroll bar
  int hscroll_size = 16;  // height of a horizontal scroll bar (one row of cells)
  int edge_x = 8;         // a sunken or raised border of a control: left and right
  int edge_y = 16;        // top and bottom
  int frame_x = 8;        // a top-level window's frame: left and right
  int frame_y = 16;       // bottom (and top when there is no caption)
  int caption = 16;       // a caption bar (the frame's top edge included when captioned)
  int check_size = 24;    // the box of a check box or radio button
  int check_gap = 8;      // from the box to its label
  int icon_size = 32;     // a large icon (SM_CXICON); small icons are half of it
  int button = 16;        // height of a push button of one line (a message box's buttons)
  int item_margin = 0;    // from a list item's left edge to its text (none on cells)
};

// Borders drawn by DrawEdge.
enum class EdgeKind : std::uint8_t {
  kSunken,      // EDGE_SUNKEN: list boxes, edit fields, tree views (WS_EX_CLIENTEDGE)
  kRaised,      // EDGE_RAISED: popup menus, message box frames
  kEtched,      // EDGE_ETCHED: group boxes and etched lines
  kThinSunken,  // BDR_SUNKENOUTER: static SS_SUNKEN, the progress bar
  kFlat,        // WS_BORDER: one line in the window frame colour
};

// Sides of an edge drawn by DrawEdgeSides (BF_LEFT, BF_TOP, BF_RIGHT, BF_BOTTOM).
enum EdgeSide : std::uint8_t {
  kEdgeLeft = 1,
  kEdgeTop = 2,
  kEdgeRight = 4,
  kEdgeBottom = 8,
  kEdgeAllSides = 15,
};

// Shapes drawn by DrawFrameControl.
enum class FrameKind : std::uint8_t {
  kPushButton,   // the face and border of a push button (its label is drawn by DrawText)
  kCheckBox,     // the box of a check box
  kRadioButton,  // the round box of a radio button
  kScrollUp,     // scroll bar arrow buttons
  kScrollDown,
  kScrollLeft,
  kScrollRight,
  kScrollThumb,   // the thumb of a scroll bar
  kScrollTrack,   // the track a thumb moves in
  kComboButton,   // the drop-down button of a combo box
  kTreeExpander,  // the +/- box of a tree item (kFrameChecked: expanded, shows "-")
  kCaptionClose,  // the close box of a caption
  kSystemMenu,    // the system-menu box of a caption (the window's small icon in pixels)
};

enum FrameState : std::uint8_t {
  kFramePushed = 1,    // held down
  kFrameChecked = 2,   // checked, or a tree item's expander when expanded
  kFrameMixed = 4,     // indeterminate check box
  kFrameInactive = 8,  // greyed
  kFrameDefault = 16,  // the dialog's default push button (the dark outer border)
  kFrameFocused = 32,  // the control has the keyboard focus
};

// Lines of a tree view in one item's indentation cell, drawn by DrawTreeLines.
enum TreeLineBits : std::uint8_t {
  kTreeLineUp = 1,     // from the middle to the top edge
  kTreeLineDown = 2,   // from the middle to the bottom edge
  kTreeLineRight = 4,  // from the middle to the right edge
};

// One line of text to draw or measure; `mnemonic` is the index (in code points) of the
// character to underline, -1 for none. Text carries no "&": callers strip mnemonics first.
struct TextRun {
  std::u32string_view text;
  CellAttr attr;
  int mnemonic = -1;
};

// A picture in its own pixels (an icon, an image list entry), with what a surface of cells
// shows for it: its `symbol_rows` when it has any (the shell's icons, the system icons), else its
// pixels as half blocks.
struct Picture {
  int width = 0;
  int height = 0;
  const std::uint32_t* argb = nullptr;  // width x height pixels, 0xAARRGGBB, null when none
  int system_icon = 0;                  // IDI_* ordinal of a system icon, 0 for others
  std::u32string_view symbol_rows[2];
  CellAttr attr{CellRole::kIcon, 0};  // what a surface of cells draws the symbol rows in
};

struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
};

class DrawingSurface {
 public:
  virtual ~DrawingSurface() = default;

  virtual const SurfaceMetrics& Metrics() const = 0;
  // The whole surface: a top-level window with its frame, `width` x `height` pixels.
  virtual void Resize(int width, int height) = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;

  // Where the next drawing goes: pixel 0,0 is `origin` of the surface and nothing outside
  // `clip` (surface pixels) changes.
  virtual void SetViewport(int origin_x, int origin_y, const PixelRect& clip) = 0;

  // ---- Measuring ----
  // Width of one line of text.
  virtual int TextWidth(std::u32string_view text) const = 0;
  // How many code points of `text` fit in `width` pixels.
  virtual int FitText(std::u32string_view text, int width) const = 0;

  // ---- Drawing ----
  virtual void FillRect(const PixelRect& rect, CellAttr attr) = 0;
  virtual void DrawEdge(const PixelRect& rect, EdgeKind edge, CellAttr attr) = 0;
  virtual void DrawFrameControl(const PixelRect& rect, FrameKind kind, std::uint8_t state,
                                CellAttr attr) = 0;
  virtual void DrawFocusRect(const PixelRect& rect) = 0;
  // One line of text with its top left at x,y, cut at `max_width` pixels (-1: the clip).
  // Returns the x after the text.
  virtual int DrawText(int x, int y, const TextRun& run, int max_width = -1) = 0;
  virtual void DrawTreeLines(const PixelRect& rect, std::uint8_t lines, CellAttr attr) = 0;
  virtual void DrawPicture(const PixelRect& rect, const Picture& picture) = 0;
  // A separator across `rect`, e.g. a menu's separator item: an etched line through its middle
  // (on cells "├───┤", joining the menu's frame at both ends).
  virtual void DrawSeparator(const PixelRect& rect, CellAttr attr) {
    const int middle = rect.top + rect.height() / 2;
    DrawEdge(PixelRect{rect.left, middle - 1, rect.right, middle + 1}, EdgeKind::kEtched, attr);
  }

  // Some sides of an edge (EdgeSide bits): the etched lines of static controls. By default each
  // side is an edge of its own, edge_x or edge_y pixels thick, along that side.
  virtual void DrawEdgeSides(const PixelRect& rect, EdgeKind edge, std::uint8_t sides,
                             CellAttr attr) {
    if ((sides & kEdgeAllSides) == kEdgeAllSides) {
      DrawEdge(rect, edge, attr);
      return;
    }
    const SurfaceMetrics& m = Metrics();
    if (sides & kEdgeLeft)
      DrawEdge({rect.left, rect.top, rect.left + m.edge_x, rect.bottom}, edge, attr);
    if (sides & kEdgeTop)
      DrawEdge({rect.left, rect.top, rect.right, rect.top + m.edge_y}, edge, attr);
    if (sides & kEdgeRight)
      DrawEdge({rect.right - m.edge_x, rect.top, rect.right, rect.bottom}, edge, attr);
    if (sides & kEdgeBottom)
      DrawEdge({rect.left, rect.bottom - m.edge_y, rect.right, rect.bottom}, edge, attr);
  }
  // A rectangle in the solid colour of `attr`'s role (SS_BLACKRECT, SS_GRAYRECT in the frame
  // colour); a surface of cells shows full blocks. By default the same as FillRect.
  virtual void FillBlock(const PixelRect& rect, CellAttr attr) { FillRect(rect, attr); }

  // The cells of a surface of cells, null for a surface of pixels.
  virtual const CellGrid* cells() const { return nullptr; }
};

}  // namespace refit::platform

#endif  // TTFREFIT_PLATFORM_INCLUDE_UI_DRAWING_SURFACE_H_
