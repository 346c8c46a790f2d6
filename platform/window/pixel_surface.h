// A drawing surface of pixels: a top-level window drawn into a cairo image in the classic
// Windows 2000 look (classic_look.h), at the window presentation's scale. The core and the
// controls draw in the surface's own pixels (what SurfaceMetrics counts in); the image holds
// them times the scale, so a window keeps its layout at every scale and only gets sharper.
// Text is laid out and measured by Pango with the dialog font, 9-point "宋体" (12 pixels at
// 96 dpi), and the metrics (dialog base units, line height) come from that font.
#ifndef TTFREFIT_PLATFORM_WINDOW_PIXEL_SURFACE_H_
#define TTFREFIT_PLATFORM_WINDOW_PIXEL_SURFACE_H_

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classic_look.h"
#include "drawing_surface.h"

namespace refit::platform::window {

// The dialog font's size in the surface's pixels: 9 points at 96 dpi.
inline constexpr double kDialogFontPixels = 12;

// The metrics of a surface of pixels with the dialog font as `text` lays it out at `scale`.
SurfaceMetrics PixelMetrics(TextPainter& text, double scale);

class PixelSurface final : public DrawingSurface {
 public:
  // `scale` device pixels to a surface pixel (1, 1.5, 2, ...).
  explicit PixelSurface(double scale = 1);
  ~PixelSurface() override;
  PixelSurface(const PixelSurface&) = delete;
  PixelSurface& operator=(const PixelSurface&) = delete;

  const SurfaceMetrics& Metrics() const override { return metrics_; }
  void Resize(int width, int height) override;
  int width() const override { return width_; }
  int height() const override { return height_; }
  void SetViewport(int origin_x, int origin_y, const PixelRect& clip) override;

  int TextWidth(std::u32string_view text) const override;
  int FitText(std::u32string_view text, int width) const override;

  void FillRect(const PixelRect& rect, CellAttr attr) override;
  void DrawEdge(const PixelRect& rect, EdgeKind edge, CellAttr attr) override;
  void DrawFrameControl(const PixelRect& rect, FrameKind kind, std::uint8_t state,
                        CellAttr attr) override;
  void DrawFocusRect(const PixelRect& rect) override;
  int DrawText(int x, int y, const TextRun& run, int max_width = -1) override;
  void DrawTreeLines(const PixelRect& rect, std::uint8_t lines, CellAttr attr) override;
  void DrawPicture(const PixelRect& rect, const Picture& picture) override;
  void DrawEdgeSides(const PixelRect& rect, EdgeKind edge, std::uint8_t sides,
                     CellAttr attr) override;
  void FillBlock(const PixelRect& rect, CellAttr attr) override;
  void DrawSeparator(const PixelRect& rect, CellAttr attr) override;

  double scale() const { return scale_; }
  // What was drawn since the last call (surface pixels), and forgets it: the part of the image
  // a presentation has to show again. Empty when nothing was drawn.
  PixelRect TakeDamage();
  // The image in device pixels (width() x height() times the scale, rounded up); flushed.
  cairo_surface_t* image();

  // Where the text now shown lies, for tools that look for a label in the window (the tests):
  // kept only after KeepTexts(true). A text drawn over, or covered by a fill, is dropped.
  struct ShownText {
    PixelRect rect;  // surface pixels
    std::u32string text;
  };
  void KeepTexts(bool keep) { keep_texts_ = keep; }
  const std::vector<ShownText>& texts() const { return texts_; }

  // The colours a role stands for.
  static std::uint32_t Background(CellRole role);
  static std::uint32_t Foreground(CellRole role);

 private:
  void Begin();  // a fresh context with the scale, the viewport's origin and clip
  void End();
  // Notes `rect` (viewport pixels) as drawn, as far as the clip lets it; returns that part
  // in surface pixels.
  PixelRect Touch(const PixelRect& rect);
  // Forgets the kept texts that `covered` (surface pixels) hides.
  void Cover(const PixelRect& covered, bool whole_only);

  double scale_;
  int width_ = 0;
  int height_ = 0;
  int origin_x_ = 0;
  int origin_y_ = 0;
  PixelRect clip_;
  PixelRect damage_;
  bool keep_texts_ = false;
  std::vector<ShownText> texts_;
  cairo_surface_t* image_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::unique_ptr<TextPainter> text_;
  cairo_surface_t* measure_image_ = nullptr;  // a context for measuring text at the scale
  cairo_t* measure_ = nullptr;
  SurfaceMetrics metrics_;
};

}  // namespace refit::platform::window

#endif  // TTFREFIT_PLATFORM_WINDOW_PIXEL_SURFACE_H_
