// The classic Windows 2000 dialog look as cairo drawing: the system colours, one-pixel lines
// and rings, the 3D edges of DrawEdge, the shapes of DrawFrameControl (push button faces,
// check and radio glyphs, scroll arrows, thumbs and tracks, the tree's +/- box, the caption's
// close box), the focus rectangle, the system icons, and text laid out by Pango over
// fontconfig, what the pixel surface (pixel_surface.cpp) draws with.
#ifndef TTFREFIT_PLATFORM_WINDOW_CLASSIC_LOOK_H_
#define TTFREFIT_PLATFORM_WINDOW_CLASSIC_LOOK_H_

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace refit::platform::window {

// The classic system colours (0xRRGGBB).
namespace syscolor {
inline constexpr std::uint32_t kFace = 0xD4D0C8;           // COLOR_3DFACE
inline constexpr std::uint32_t kHighlight = 0xFFFFFF;      // COLOR_3DHIGHLIGHT
inline constexpr std::uint32_t kShadow = 0x808080;         // COLOR_3DSHADOW
inline constexpr std::uint32_t kDarkShadow = 0x404040;     // COLOR_3DDKSHADOW
inline constexpr std::uint32_t kWindow = 0xFFFFFF;         // COLOR_WINDOW
inline constexpr std::uint32_t kWindowText = 0x000000;     // COLOR_WINDOWTEXT
inline constexpr std::uint32_t kWindowFrame = 0x000000;    // COLOR_WINDOWFRAME
inline constexpr std::uint32_t kSelection = 0x0A246A;      // COLOR_HIGHLIGHT
inline constexpr std::uint32_t kSelectionText = 0xFFFFFF;  // COLOR_HIGHLIGHTTEXT
inline constexpr std::uint32_t kCaption = 0x0A246A;        // COLOR_ACTIVECAPTION
inline constexpr std::uint32_t kCaptionEnd = 0xA6CAF0;     // COLOR_GRADIENTACTIVECAPTION
inline constexpr std::uint32_t kCaptionText = 0xFFFFFF;    // COLOR_CAPTIONTEXT
inline constexpr std::uint32_t kInactive = 0x808080;       // COLOR_INACTIVECAPTION
inline constexpr std::uint32_t kInactiveEnd = 0xC0C0C0;    // COLOR_GRADIENTINACTIVECAPTION
inline constexpr std::uint32_t kInactiveText = 0xD4D0C8;   // COLOR_INACTIVECAPTIONTEXT
inline constexpr std::uint32_t kGrayText = 0x808080;       // COLOR_GRAYTEXT
inline constexpr std::uint32_t kDesktop = 0x3A6EA5;        // COLOR_BACKGROUND
inline constexpr std::uint32_t kMenu = 0xD4D0C8;           // COLOR_MENU
}  // namespace syscolor

void SetRgb(cairo_t* cr, std::uint32_t rgb);
void Fill(cairo_t* cr, double x, double y, double w, double h, std::uint32_t rgb);
// One-pixel lines along the pixel grid: [x0, x1) at y, [y0, y1) at x.
void HLine(cairo_t* cr, double x0, double x1, double y, std::uint32_t rgb);
void VLine(cairo_t* cr, double x, double y0, double y1, std::uint32_t rgb);
// One ring of an edge just inside the rectangle: top and left `tl`, bottom and right `br`.
void Ring(cairo_t* cr, double x, double y, double w, double h, std::uint32_t tl, std::uint32_t br);
// A dotted one-pixel rectangle, as DrawFocusRect draws it.
void FocusRect(cairo_t* cr, double x, double y, double w, double h);

// The 3D edges of DrawEdge: two rings just inside the rectangle.
void DrawRaisedEdge(cairo_t* cr, double x, double y, double w, double h);
void DrawSunkenEdge(cairo_t* cr, double x, double y, double w, double h);
void DrawEtchedEdge(cairo_t* cr, double x, double y, double w, double h);

// The face and border of a push button; a default button has a dark line round it, a pressed
// one a flat shadow line. The rectangle inside the border is returned in *inner (x, y, w, h).
void DrawPushButton(cairo_t* cr, double x, double y, double w, double h, bool is_default,
                    bool pressed, double inner[4] = nullptr);

enum class Arrow : std::uint8_t { kUp, kDown, kLeft, kRight };
// A scroll bar's (or a combo box's) arrow button: a raised face with a solid triangle.
void DrawArrowButton(cairo_t* cr, double x, double y, double w, double h, Arrow arrow, bool pressed,
                     bool inactive = false);
// A scroll bar's track: the 50 % pattern of highlight over face (dark while pressed).
void DrawScrollTrack(cairo_t* cr, double x, double y, double w, double h, bool pressed = false);
// A scroll bar's thumb: a raised face.
void DrawScrollThumb(cairo_t* cr, double x, double y, double w, double h);

// The 13 x 13 glyphs of check boxes and radio buttons with their top left at x,y.
void DrawCheckGlyph(cairo_t* cr, double x, double y, bool checked, bool mixed, bool disabled);
void DrawRadioGlyph(cairo_t* cr, double x, double y, bool checked, bool disabled);
// A tree item's 9 x 9 +/- box with its top left at x,y.
void DrawPlusMinus(cairo_t* cr, double x, double y, bool plus);
// The caption's close box (a raised face with the cross), greyed when `inactive`.
void DrawCloseBox(cairo_t* cr, double x, double y, double w, double h, bool inactive);
// The caption bar's gradient, active (dark to light blue) or inactive (greys).
void DrawCaptionBar(cairo_t* cr, double x, double y, double w, double h, bool active);
// The plain window picture a window without an icon of its own shows (16 x 16 at x,y).
void DrawWindowPicture(cairo_t* cr, double x, double y);

// The system icons of message boxes, drawn round cx,cy at `size` pixels (32 for a large icon).
enum class SystemIcon : std::uint8_t { kInformation, kWarning, kError, kQuestion, kApplication };
void DrawSystemIcon(cairo_t* cr, double cx, double cy, double size, SystemIcon icon);

// Text through Pango: "宋体" for Simplified Chinese at `pixel_size` pixels, resolved by
// fontconfig with its fallback for every character (a surface of pixels asks for 12, 9 points
// at 96 dpi).
class TextPainter {
 public:
  explicit TextPainter(double pixel_size);
  ~TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

  // Draws UTF-8 text with the top of its line at x,y.
  void DrawAt(cairo_t* cr, double x, double y, std::string_view utf8, std::uint32_t rgb);
  // Width in Pango units (1/PANGO_SCALE pixels) and, for each character, where it ends, in
  // Pango units from the text's left edge.
  int Ends(cairo_t* cr, std::string_view utf8, std::vector<int>* ends);
  // Lays the text out once for the calls below: returns its width in Pango units.
  int Prepare(cairo_t* cr, std::string_view utf8, bool bold = false);
  // Draws the prepared text with its left edge at x, vertically centred in [top, top + height).
  void ShowPrepared(cairo_t* cr, double x, double top, double height, std::uint32_t rgb);
  // Where character `index` of the prepared text lies, in Pango units from its left edge.
  void PreparedSpan(int index, int* from, int* to);

  // The height of a line and the font's ascent, in pixels (rounded up).
  void LineMetrics(cairo_t* cr, int* height, int* ascent);

 private:
  PangoLayout* Layout(cairo_t* cr, std::string_view utf8, bool bold);
  // Sharp (hinted to whole pixels, no grey: the face's own bitmaps where it has them) or
  // smoothed glyphs, as the text's size in device pixels asks.
  void SetSharp(bool sharp);
  // Shows the layout at the current point; bold text in a face without a bold of its own
  // (and that fontconfig does not embolden) is struck twice, a device pixel apart, as Windows
  // makes bold of a face that has none.
  void Show(cairo_t* cr, PangoLayout* layout, bool bold);
  bool NeedsOverstrike();
  PangoContext* context_ = nullptr;
  double pixel_size_ = 12;
  int overstrike_ = -1;  // -1 not known yet
  bool prepared_bold_ = false;
  int sharp_ = -1;  // -1 not set yet  // one context and layout for all text, updated per cairo
  PangoLayout* layout_ = nullptr;
  PangoFontDescription* font_ = nullptr;
  PangoFontDescription* bold_ = nullptr;
  PangoLanguage* language_ = nullptr;
  std::string prepared_;  // the text Prepare laid out
};

}  // namespace refit::platform::window

#endif  // TTFREFIT_PLATFORM_WINDOW_CLASSIC_LOOK_H_
