// The drawing operations in pixels: each op draws the classic look's shape for it into the
// window's image, clipped to the viewport, with the system colour of each role.
#include "pixel_surface.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "utf8.h"

namespace refit::platform::window {

namespace {

// The 16 colours a picture's cells name (0 black ... 7 light grey, 8 ... 15 their bright
// forms), in the classic palette.
std::uint32_t PaletteColour(std::uint8_t index) {
  static constexpr std::uint32_t kPalette[16] = {
      0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
      0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  // Masking with 15 keeps the lookup inside the table for whatever byte comes in: 17 gives entry
  // 1. Callers test for kNoColour first, since here it would simply turn into one of the sixteen
  // colours.
  return kPalette[index & 15];
}

// IDI_* ordinals of the system icons.
constexpr int kIdiApplication = 32512;
constexpr int kIdiHand = 32513;
constexpr int kIdiQuestion = 32514;
constexpr int kIdiExclamation = 32515;
constexpr int kIdiAsterisk = 32516;

// Pango units to whole pixels, rounding up so that a partly used pixel counts. With PANGO_SCALE at
// 1024, a width of 1024 gives 1 and 1025 gives 2. Meant for widths of zero or more.
int Ceil(int pango_units) {
  return (pango_units + PANGO_SCALE - 1) / PANGO_SCALE;
}

}  // namespace

// Measures on a throwaway 1 x 1 image, because text needs a cairo context and its scale can affect
// the glyph advances. The results are in unscaled pixels, like the fixed sizes set beside them.
SurfaceMetrics PixelMetrics(TextPainter& text, double scale) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(image);
  cairo_scale(cr, scale, scale);
  SurfaceMetrics m;
  m.cells = false;
  // The dialog base units as GetDialogBaseUnits and MapDialogRect take them: the average
  // width of the 52 letters, rounded, and the font's height.
  const int letters =
      Ceil(text.Ends(cr, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", nullptr));
  // Halves the width per letter pair with rounding, which is the average over 52 letters in
  // integers. For letters = 338: 338 / 26 = 13, then (13 + 1) / 2 = 7, the rounded form of 6.5.
  // The floor of 1 keeps the unit usable if the font measures as nothing.
  m.char_width = std::max(1, (letters / 26 + 1) / 2);
  text.LineMetrics(cr, &m.line_height, &m.ascent);
  m.line_height = std::max(m.line_height, 1);
  m.scroll_size = 16;   // SM_CXVSCROLL
  m.hscroll_size = 16;  // SM_CYHSCROLL
  m.edge_x = 2;         // SM_CXEDGE
  m.edge_y = 2;
  m.frame_x = 3;  // SM_CXDLGFRAME
  m.frame_y = 3;
  m.caption = 3 + 18;  // the frame's top and the caption bar
  m.check_size = 13;
  m.check_gap = 4;
  m.icon_size = 32;
  // The gap Windows leaves before the text of a list box's item: two borders (SM_CXBORDER).
  m.item_margin = 2;
  // A push button of one line: 14 dialog units high, as MapDialogRect rounds them.
  m.button = (14 * m.line_height + 4) / 8;
  cairo_destroy(cr);
  cairo_surface_destroy(image);
  return m;
}

// A scale of zero or less falls back to 1. The measuring context made here lets TextWidth and
// FitText work before there is an image to draw on; that image comes from Resize, and the drawing
// operations return early while cr_ is null.
PixelSurface::PixelSurface(double scale)
    : scale_(scale > 0 ? scale : 1), text_(std::make_unique<TextPainter>(kDialogFontPixels)) {
  measure_image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  measure_ = cairo_create(measure_image_);
  cairo_scale(measure_, scale_, scale_);
  metrics_ = PixelMetrics(*text_, scale_);
}

// The measuring pair exists from construction on, but cr_ and image_ come from Resize, so those
// two are tested first.
PixelSurface::~PixelSurface() {
  if (cr_) cairo_destroy(cr_);
  if (image_) cairo_surface_destroy(image_);
  cairo_destroy(measure_);
  cairo_surface_destroy(measure_image_);
}

// Takes unscaled pixels and sizes the image in device pixels, rounded up so that the last partly
// covered column and row exist: 101 wide at scale 1.25 is 126.25, so 127. Even an empty window
// gets a 1 x 1 image. Afterwards the viewport is the whole window, the recorded texts are gone and
// the whole window counts as damaged.
void PixelSurface::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  const int dw = std::max(1, static_cast<int>(std::ceil(width_ * scale_)));
  const int dh = std::max(1, static_cast<int>(std::ceil(height_ * scale_)));
  // The image is replaced when its device size changes; otherwise the old pixels stay. Two
  // unscaled sizes can share one device size: at scale 0.5, widths 99 and 100 both need 50.
  if (!image_ || cairo_image_surface_get_width(image_) != dw ||
      cairo_image_surface_get_height(image_) != dh) {
    if (cr_) cairo_destroy(cr_);
    if (image_) cairo_surface_destroy(image_);
    image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, dw, dh);
    cr_ = cairo_create(image_);
    cairo_scale(cr_, scale_, scale_);
    // A new RGB24 image starts out black, so it is given the dialog face colour before anything is
    // drawn.
    Fill(cr_, 0, 0, width_, height_, syscolor::kFace);
  }
  // The viewport has to be set before the Touch below, which clips to it. Damage is cleared in
  // between, so that a rectangle left from a larger window does not stretch the new one.
  SetViewport(0, 0, PixelRect{0, 0, width_, height_});
  damage_ = PixelRect{};
  texts_.clear();
  Touch(PixelRect{0, 0, width_, height_});
}

// The origin shifts the coordinates of later operations, while the clip is given in window pixels
// and is not shifted by it. The clip is cut to the window, which may leave it empty or even
// inverted; Begin and Touch both cope with that.
void PixelSurface::SetViewport(int origin_x, int origin_y, const PixelRect& clip) {
  origin_x_ = origin_x;
  origin_y_ = origin_y;
  clip_ = PixelRect{std::max(0, clip.left), std::max(0, clip.top), std::min(width_, clip.right),
                    std::min(height_, clip.bottom)};
}

// Opens a drawing operation and must be paired with End. The clip goes in before the translation
// because clip_ is in window pixels; the other way round it would be moved by the origin too.
// Negative sizes become zero, so an inverted clip lets nothing through.
void PixelSurface::Begin() {
  cairo_save(cr_);
  cairo_rectangle(cr_, clip_.left, clip_.top, std::max(0, clip_.width()),
                  std::max(0, clip_.height()));
  cairo_clip(cr_);
  cairo_translate(cr_, origin_x_, origin_y_);
}

// Restoring also undoes further clips, translations and scales an operation added after Begin, so
// DrawText and DrawPicture need not take theirs back.
void PixelSurface::End() {
  cairo_restore(cr_);
}

// Moves a rectangle from the operation's coordinates to window pixels, cuts it to the clip and
// adds it to the damage. The damage is one bounding box: 0,0-10,10 and 50,50-60,60 make 0,0-60,60.
// Returns the visible part, or an empty rectangle, with the damage unchanged, if nothing is
// visible.
PixelRect PixelSurface::Touch(const PixelRect& rect) {
  const PixelRect r{std::max(clip_.left, rect.left + origin_x_),
                    std::max(clip_.top, rect.top + origin_y_),
                    std::min(clip_.right, rect.right + origin_x_),
                    std::min(clip_.bottom, rect.bottom + origin_y_)};
  if (r.empty()) return PixelRect{};
  // An empty damage is replaced rather than joined, as its zero corners would pull the box to the
  // window's top left.
  if (damage_.empty()) {
    damage_ = r;
  } else {
    damage_ = PixelRect{std::min(damage_.left, r.left), std::min(damage_.top, r.top),
                        std::max(damage_.right, r.right), std::max(damage_.bottom, r.bottom)};
  }
  return r;
}

// Forgets recorded texts that new drawing hides. `c` is in window pixels, as Touch returns it.
// With whole_only a text goes only if it lies entirely inside `c`; otherwise the slightest overlap
// is enough. Right and bottom are exclusive, so a text ending at 50 does not overlap a rectangle
// starting at 50.
void PixelSurface::Cover(const PixelRect& c, bool whole_only) {
  if (!keep_texts_ || c.empty()) return;
  std::erase_if(texts_, [&](const ShownText& t) {
    const PixelRect& r = t.rect;
    if (whole_only) {
      return r.left >= c.left && r.top >= c.top && r.right <= c.right && r.bottom <= c.bottom;
    }
    return r.left < c.right && c.left < r.right && r.top < c.bottom && c.top < r.bottom;
  });
}

// Hands over the damage gathered since the last call or Resize and starts again from nothing, so a
// caller that drops the result loses that area.
PixelRect PixelSurface::TakeDamage() {
  const PixelRect d = damage_;
  damage_ = PixelRect{};
  return d;
}

// The flush finishes pending drawing so that the pixels can be read directly. The surface keeps
// ownership: the pointer is no longer valid once a Resize to another device size has replaced the
// image.
cairo_surface_t* PixelSurface::image() {
  if (image_) cairo_surface_flush(image_);
  return image_;
}

// Roles not named here get the dialog face. That includes kFrame, which is why FillBlock paints
// that role itself.
std::uint32_t PixelSurface::Background(CellRole role) {
  switch (role) {
    case CellRole::kDesktop:
      return syscolor::kDesktop;
    case CellRole::kField:
      return syscolor::kWindow;
    case CellRole::kSelection:
    case CellRole::kMenuHighlight:
    case CellRole::kProgressFill:
      return syscolor::kSelection;
    case CellRole::kCaption:
      return syscolor::kCaption;
    case CellRole::kCaptionInactive:
      return syscolor::kInactive;
    case CellRole::kMenu:
      return syscolor::kMenu;
    default:
      return syscolor::kFace;
  }
}

std::uint32_t PixelSurface::Foreground(CellRole role) {
  switch (role) {
    case CellRole::kSelection:
    case CellRole::kMenuHighlight:
    case CellRole::kCaption:
    case CellRole::kDesktop:
      return syscolor::kSelectionText;
    case CellRole::kCaptionInactive:
      return syscolor::kInactiveText;
    default:
      return syscolor::kWindowText;
  }
}

int PixelSurface::TextWidth(std::u32string_view text) const {
  if (text.empty()) return 0;
  return Ceil(text_->Ends(measure_, EncodeUtf8(text), nullptr));
}

// How many leading characters fit in `width` pixels. The running ends are compared in Pango units,
// so no rounding builds up: a width of 20 is a limit of 20480, and ends of 7168, 14336 and 21504
// give 2. A character ending exactly on the limit still fits.
int PixelSurface::FitText(std::u32string_view text, int width) const {
  if (text.empty() || width <= 0) return 0;
  std::vector<int> ends;
  text_->Ends(measure_, EncodeUtf8(text), &ends);
  const int limit = width * PANGO_SCALE;
  int n = 0;
  while (n < static_cast<int>(ends.size()) && ends[static_cast<std::size_t>(n)] <= limit) ++n;
  return n;
}

void PixelSurface::FillRect(const PixelRect& r, CellAttr attr) {
  if (!cr_ || r.empty()) return;
  // Cover gets the clipped rectangle from Touch, so a text reaching outside the viewport stays
  // recorded; so does one the fill covers only in part.
  Cover(Touch(r), true);
  Begin();
  // The two caption roles draw the caption bar and take no notice of attr.bg.
  if (attr.role == CellRole::kCaption || attr.role == CellRole::kCaptionInactive) {
    DrawCaptionBar(cr_, r.left, r.top, r.width(), r.height(), attr.role == CellRole::kCaption);
  } else if (attr.role == CellRole::kProgressFill) {
    // The classic blocks: as wide as two thirds of the bar's inside is high, two pixels apart,
    // a pixel in from the edges.
    Fill(cr_, r.left, r.top, r.width(), r.height(), syscolor::kFace);
    const int h = r.height() - 2;
    // For a bar 16 high, h is 14 and a block is 14 * 2 / 3 = 9 wide, so blocks start 11 apart. In
    // a bar from 0 to 50 they start at 1, 12, 23, 34 and 45, and the last is cut to 4 to stay off
    // the edge. The minimum of 2 keeps blocks visible in very low bars.
    const int block = std::max(2, h * 2 / 3);
    for (int x = r.left + 1; x < r.right - 1; x += block + 2) {
      Fill(cr_, x, r.top + 1, std::min(block, r.right - 1 - x), h, syscolor::kSelection);
    }
  } else {
    Fill(cr_, r.left, r.top, r.width(), r.height(),
         attr.bg != kNoColour ? PaletteColour(attr.bg) : Background(attr.role));
  }
  End();
}

// Edges leave the recorded texts alone, unlike fills, because they draw around the contents
// instead of over them.
void PixelSurface::DrawEdge(const PixelRect& r, EdgeKind edge, CellAttr) {
  if (!cr_ || r.empty()) return;
  Touch(r);
  Begin();
  switch (edge) {
    case EdgeKind::kSunken:
      DrawSunkenEdge(cr_, r.left, r.top, r.width(), r.height());
      break;
    case EdgeKind::kRaised:
      DrawRaisedEdge(cr_, r.left, r.top, r.width(), r.height());
      break;
    case EdgeKind::kEtched:
      DrawEtchedEdge(cr_, r.left, r.top, r.width(), r.height());
      break;
    case EdgeKind::kThinSunken:
      Ring(cr_, r.left, r.top, r.width(), r.height(), syscolor::kShadow, syscolor::kHighlight);
      break;
    case EdgeKind::kFlat:
      Ring(cr_, r.left, r.top, r.width(), r.height(), syscolor::kWindowFrame,
           syscolor::kWindowFrame);
      break;
  }
  End();
}

// Draws just the chosen sides of an edge, line by line, because the ring helpers used by DrawEdge
// close all four.
void PixelSurface::DrawEdgeSides(const PixelRect& r, EdgeKind edge, std::uint8_t sides,
                                 CellAttr attr) {
  if ((sides & kEdgeAllSides) == kEdgeAllSides) {
    DrawEdge(r, edge, attr);
    return;
  }
  if (!cr_ || r.empty()) return;
  // The rings' colours: outer and inner top-left, inner and outer bottom-right (0 for none).
  struct Rings {
    std::uint32_t outer_tl, inner_tl, inner_br, outer_br;
    bool inner;
  };
  // Starts out with the sunken colours, so that case below has nothing to set. Where `inner` is
  // false the edge is one pixel thick and the zero colours are not used.
  Rings c{syscolor::kShadow, syscolor::kDarkShadow, syscolor::kFace, syscolor::kHighlight, true};
  switch (edge) {
    case EdgeKind::kSunken:
      break;
    case EdgeKind::kRaised:
      c = {syscolor::kFace, syscolor::kHighlight, syscolor::kShadow, syscolor::kDarkShadow, true};
      break;
    case EdgeKind::kEtched:
      c = {syscolor::kShadow, syscolor::kHighlight, syscolor::kShadow, syscolor::kHighlight, true};
      break;
    case EdgeKind::kThinSunken:
      c = {syscolor::kShadow, 0, 0, syscolor::kHighlight, false};
      break;
    case EdgeKind::kFlat:
      c = {syscolor::kWindowFrame, 0, 0, syscolor::kWindowFrame, false};
      break;
  }
  Touch(r);
  Begin();
  const double x0 = r.left;
  const double y0 = r.top;
  const double x1 = r.right;
  const double y1 = r.bottom;
  // Lines run the full length of their side, so a side left out leaves no gap at the corner. Where
  // two sides cross, the later one shows, so bottom and right end up over top and left.
  if (sides & kEdgeTop) {
    HLine(cr_, x0, x1, y0, c.outer_tl);
    if (c.inner) HLine(cr_, x0, x1, y0 + 1, c.inner_tl);
  }
  if (sides & kEdgeLeft) {
    VLine(cr_, x0, y0, y1, c.outer_tl);
    if (c.inner) VLine(cr_, x0 + 1, y0, y1, c.inner_tl);
  }
  if (sides & kEdgeBottom) {
    HLine(cr_, x0, x1, y1 - 1, c.outer_br);
    if (c.inner) HLine(cr_, x0, x1, y1 - 2, c.inner_br);
  }
  if (sides & kEdgeRight) {
    VLine(cr_, x1 - 1, y0, y1, c.outer_br);
    if (c.inner) VLine(cr_, x1 - 2, y0, y1, c.inner_br);
  }
  End();
}

void PixelSurface::DrawSeparator(const PixelRect& r, CellAttr) {
  if (!cr_ || r.empty()) return;
  Touch(r);
  Begin();
  // An etched line through the middle: shadow over highlight.
  const int middle = r.top + r.height() / 2;
  // For a rectangle with top 10 and height 8, middle is 14: the shadow takes row 13 and the
  // highlight row 14.
  HLine(cr_, r.left, r.right, middle - 1, syscolor::kShadow);
  HLine(cr_, r.left, r.right, middle, syscolor::kHighlight);
  End();
}

void PixelSurface::FillBlock(const PixelRect& r, CellAttr attr) {
  if (attr.role != CellRole::kFrame) {
    FillRect(r, attr);
    return;
  }
  if (!cr_ || r.empty()) return;
  // The frame colour: SS_BLACKRECT and SS_GRAYRECT.
  Touch(r);
  Begin();
  Fill(cr_, r.left, r.top, r.width(), r.height(), syscolor::kWindowFrame);
  End();
}

void PixelSurface::DrawFrameControl(const PixelRect& r, FrameKind kind, std::uint8_t state,
                                    CellAttr) {
  if (!cr_ || r.empty()) return;
  const bool pushed = state & kFramePushed;
  const bool checked = state & kFrameChecked;
  const bool inactive = state & kFrameInactive;
  const double x = r.left;
  const double y = r.top;
  const double w = r.width();
  const double h = r.height();
  // A glyph of `size` pixels centred in the rectangle.
  const auto at = [&](double size, double* gx, double* gy) {
    *gx = std::floor(x + (w - size) / 2);
    *gy = std::floor(y + (h - size) / 2);
  };
  double gx = 0;
  double gy = 0;
  // The whole rectangle counts as damaged even for a small centred glyph. The clipped result is
  // needed only for the push button.
  const PixelRect drawn = Touch(r);
  if (kind == FrameKind::kPushButton) Cover(drawn, true);  // its face hides the old label
  Begin();
  switch (kind) {
    case FrameKind::kPushButton: {
      // The focus rectangle is the control's to draw (DrawFocusRect), as on Windows.
      DrawPushButton(cr_, x, y, w, h, state & kFrameDefault, pushed);
      break;
    }
    case FrameKind::kCheckBox:
      // The glyph is centred on whole pixels: in a box 16 wide, (16 - 13) / 2 = 1.5 is floored to
      // 1, which keeps its lines on the pixel grid at scale 1.
      at(13, &gx, &gy);
      // A pushed box is drawn the same way as an inactive one.
      DrawCheckGlyph(cr_, gx, gy, checked, state & kFrameMixed, inactive || pushed);
      break;
    case FrameKind::kRadioButton:
      at(13, &gx, &gy);
      DrawRadioGlyph(cr_, gx, gy, checked, inactive || pushed);
      break;
    case FrameKind::kScrollUp:
      DrawArrowButton(cr_, x, y, w, h, Arrow::kUp, pushed, inactive);
      break;
    case FrameKind::kScrollDown:
    case FrameKind::kComboButton:
      DrawArrowButton(cr_, x, y, w, h, Arrow::kDown, pushed, inactive);
      break;
    case FrameKind::kScrollLeft:
      DrawArrowButton(cr_, x, y, w, h, Arrow::kLeft, pushed, inactive);
      break;
    case FrameKind::kScrollRight:
      DrawArrowButton(cr_, x, y, w, h, Arrow::kRight, pushed, inactive);
      break;
    case FrameKind::kScrollThumb:
      DrawScrollThumb(cr_, x, y, w, h);
      break;
    case FrameKind::kScrollTrack:
      DrawScrollTrack(cr_, x, y, w, h, pushed);
      break;
    case FrameKind::kTreeExpander:
      at(9, &gx, &gy);
      DrawPlusMinus(cr_, gx, gy, !checked);
      break;
    case FrameKind::kCaptionClose:
      DrawCloseBox(cr_, x, y, w, h, inactive);
      break;
    case FrameKind::kSystemMenu:
      at(16, &gx, &gy);
      DrawWindowPicture(cr_, gx, gy);
      break;
  }
  End();
}

void PixelSurface::DrawFocusRect(const PixelRect& r) {
  if (!cr_ || r.empty()) return;
  Touch(r);
  Begin();
  FocusRect(cr_, r.left, r.top, r.width(), r.height());
  End();
}

// Draws one run with its top left at x,y and returns the x just after it, so that runs can be
// chained. A negative max_width means no limit; otherwise a text 50 wide with a limit of 30 is cut
// and x + 30 comes back. An empty run returns x unchanged.
int PixelSurface::DrawText(int x, int y, const TextRun& run, int max_width) {
  if (!cr_ || run.text.empty()) return x;
  const CellAttr attr = run.attr;
  const int line = metrics_.line_height;
  const bool caption = attr.role == CellRole::kCaption || attr.role == CellRole::kCaptionInactive;
  Begin();
  // Laid out once, in the bold caption font for captions, for its width and for drawing.
  const int width = Ceil(text_->Prepare(cr_, EncodeUtf8(run.text), caption));
  const int shown = max_width >= 0 ? std::min(width, max_width) : width;
  // The shadow of greyed text and glyphs reaching a little past the line are drawn too.
  Touch(PixelRect{x - 1, y - 1, x + shown + 2, y + line + 2});
  // The record holds the visible part of the text's box, without the margin added for the damage,
  // but the full string even if it was cut. Text wholly outside the viewport is not recorded.
  if (keep_texts_) {
    const PixelRect at{std::max(clip_.left, x + origin_x_), std::max(clip_.top, y + origin_y_),
                       std::min(clip_.right, x + shown + origin_x_),
                       std::min(clip_.bottom, y + line + origin_y_)};
    if (!at.empty()) {
      // Older texts under this one are dropped on any overlap. This has to come before the
      // push_back, or the new entry would overlap itself and be removed.
      Cover(at, false);
      texts_.push_back(ShownText{at, std::u32string(run.text)});
    }
  }
  // With a limit the line's height is clipped as well, so a shadow or glyph going below the line
  // is cut off. Without one it may reach past it.
  if (max_width >= 0) {
    cairo_rectangle(cr_, x, y, std::max(0, max_width), line);
    cairo_clip(cr_);
  }
  // Text is drawn opaque in its role's background (as the cells of a surface of cells take
  // the role), but on a caption's gradient and on pictures it is transparent.
  const bool transparent = caption || attr.role == CellRole::kIcon;
  // The background goes down first, then the shadow, then the text, each over the one before. An
  // explicit attr.bg is filled even for the roles that are otherwise transparent.
  if (!transparent || attr.bg != kNoColour) {
    Fill(cr_, x, y, shown, line,
         attr.bg != kNoColour ? PaletteColour(attr.bg) : Background(attr.role));
  }
  std::uint32_t fg = attr.fg != kNoColour ? PaletteColour(attr.fg) : Foreground(attr.role);
  // Disabled text ignores attr.fg. On a highlight it is drawn in the face colour with no shadow;
  // elsewhere it is grey over the light shadow.
  if (attr.flags & kCellDisabled) {
    const bool on_highlight =
        attr.role == CellRole::kSelection || attr.role == CellRole::kMenuHighlight;
    if (!on_highlight) {
      // Greyed text with its white shadow, as DrawState embosses it.
      text_->ShowPrepared(cr_, x + 1, y + 1, line, syscolor::kHighlight);
    }
    fg = on_highlight ? syscolor::kFace : syscolor::kGrayText;
  }
  text_->ShowPrepared(cr_, x, y, line, fg);
  // A mnemonic is an index into run.text; a negative or too large one draws no underline.
  if (run.mnemonic >= 0 && run.mnemonic < static_cast<int>(run.text.size())) {
    // The mnemonic's underline: one solid pixel under its character, below the baseline.
    int from = 0;
    int to = 0;
    // Reads the layout made by Prepare above, so no other text may be prepared in between. The
    // span is in Pango units and is widened to whole pixels: 7200 to 14000 is 7.03 to 13.67,
    // giving a line from 7 to 14.
    text_->PreparedSpan(run.mnemonic, &from, &to);
    HLine(cr_, x + std::floor(static_cast<double>(from) / PANGO_SCALE),
          x + std::ceil(static_cast<double>(to) / PANGO_SCALE), y + metrics_.ascent + 1, fg);
  }
  End();
  return x + shown;
}

// Draws the dotted connectors of one tree item, starting from its centre. The centre pixel belongs
// to each of the three lines, so they join there in whichever combination they come.
void PixelSurface::DrawTreeLines(const PixelRect& r, std::uint8_t lines, CellAttr) {
  if (!cr_ || r.empty() || !lines) return;
  Touch(r);
  Begin();
  const int cx = r.left + r.width() / 2;
  const int cy = r.top + r.height() / 2;
  // Dots on every other pixel of the surface, so the lines of items above and below meet.
  const auto dot = [&](int px, int py) {
    // The parity is taken in window pixels, hence the origins: with a sum of 15 the pixel is
    // skipped and the one below, at 16, is drawn. Counting from the item's own corner would shift
    // the pattern between items with different origins.
    if (((px + origin_x_ + py + origin_y_) & 1) == 0) Fill(cr_, px, py, 1, 1, syscolor::kShadow);
  };
  if (lines & kTreeLineUp) {
    for (int py = r.top; py <= cy; ++py) dot(cx, py);
  }
  if (lines & kTreeLineDown) {
    for (int py = cy; py < r.bottom; ++py) dot(cx, py);
  }
  if (lines & kTreeLineRight) {
    for (int px = cx; px < r.right; ++px) dot(px, cy);
  }
  End();
}

// Uses the first form the picture has: its own pixels stretched to the rectangle, then a system
// icon, then rows of characters. Whichever it is, the drawing is clipped to the rectangle.
void PixelSurface::DrawPicture(const PixelRect& r, const Picture& picture) {
  if (!cr_ || r.empty()) return;
  Touch(r);
  Begin();
  cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
  cairo_clip(cr_);
  if (picture.argb && picture.width > 0 && picture.height > 0) {
    // Cairo takes premultiplied alpha.
    const int count = picture.width * picture.height;
    // A copy, so the picture's own pixels stay unmultiplied. Cairo reads this buffer in place
    // instead of copying it, so it must stay alive and unchanged until cairo_paint is done.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const std::uint32_t p = picture.argb[i];
      const std::uint32_t a = p >> 24;
      // Multiplies a channel by the alpha, rounded to the nearest value: 200 at alpha 128 is
      // (25600 + 127) / 255 = 100. Alpha 255 leaves the channel as it was and alpha 0 clears it.
      const auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      pixels[static_cast<std::size_t>(i)] =
          (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
    }
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, picture.width,
        picture.height, picture.width * 4);
    // Moving before scaling puts the picture's first pixel at the rectangle's corner; after the
    // scale, the offset would be stretched too.
    cairo_translate(cr_, r.left, r.top);
    const double sx = static_cast<double>(r.width()) / picture.width;
    const double sy = static_cast<double>(r.height()) / picture.height;
    cairo_scale(cr_, sx, sy);
    cairo_set_source_surface(cr_, image, 0, 0);
    // Whole multiples of a picture's pixels stay sharp.
    const double device = sx * scale_;
    // The test is on device pixels, so the surface's scale counts. A 16 pixel picture drawn 32
    // wide is sharp at scale 1 (factor 2) but smoothed at scale 1.25 (factor 2.5). The small
    // tolerance absorbs floating point error.
    if (sx == sy && std::abs(device - std::round(device)) < 1e-9) {
      cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    }
    cairo_paint(cr_);
    cairo_surface_destroy(image);
  } else if (picture.system_icon) {
    // An icon number not listed below is drawn as the application icon.
    SystemIcon icon = SystemIcon::kApplication;
    switch (picture.system_icon) {
      case kIdiHand:
        icon = SystemIcon::kError;
        break;
      case kIdiQuestion:
        icon = SystemIcon::kQuestion;
        break;
      case kIdiExclamation:
        icon = SystemIcon::kWarning;
        break;
      case kIdiAsterisk:
        icon = SystemIcon::kInformation;
        break;
      case kIdiApplication:
      default:
        break;
    }
    // Centred with its size taken from the shorter side, so the icon keeps its proportions in an
    // oblong rectangle.
    DrawSystemIcon(cr_, r.left + r.width() / 2.0, r.top + r.height() / 2.0,
                   std::min(r.width(), r.height()), icon);
  } else {
    // No pixels: the rows of characters that stand for the picture.
    const int line = metrics_.line_height;
    // An empty first row is skipped but keeps its place, so the second row stays one line down.
    for (int i = 0; i < 2; ++i) {
      if (picture.symbol_rows[i].empty()) continue;
      text_->DrawAt(cr_, r.left, r.top + i * line, EncodeUtf8(picture.symbol_rows[i]),
                    syscolor::kWindowText);
    }
  }
  End();
}

}  // namespace refit::platform::window
