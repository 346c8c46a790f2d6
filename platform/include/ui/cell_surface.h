// A drawing surface of character cells: what the terminal and headless presentations show. A cell
// is kCellWidth x kCellHeight pixels; pixel x lies in column x / kCellWidth and pixel y in row
// y / kCellHeight (rounded down), and every shape is drawn in characters (a push button is
// "[ label ]", an edge a box of line characters, a scroll arrow "▲").
#ifndef TTFREFIT_PLATFORM_INCLUDE_UI_CELL_SURFACE_H_
#define TTFREFIT_PLATFORM_INCLUDE_UI_CELL_SURFACE_H_

#include <cstdint>
#include <vector>

#include "cell_grid.h"
#include "drawing_surface.h"

namespace refit::platform {

// The metrics of a surface of cells: 8 x 16 pixels to a cell, so that any layout computed from
// them lands on whole cells.
const SurfaceMetrics& CellMetrics();

class CellSurface final : public DrawingSurface {
 public:
  CellSurface() = default;

  const SurfaceMetrics& Metrics() const override { return CellMetrics(); }
  // The grid becomes width / 8 x height / 16 cells of blank face.
  void Resize(int width, int height) override;
  int width() const override;
  int height() const override;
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

  const CellGrid* cells() const override { return &grid_; }
  CellGrid& grid() { return grid_; }

 private:
  struct CellSpan {
    int col0 = 0;
    int row0 = 0;
    int col1 = 0;  // exclusive
    int row1 = 0;
  };
  // Surface cells a viewport rectangle covers (every cell it touches).
  CellSpan CellsOf(const PixelRect& rect) const;
  void PutSurface(int col, int row, char32_t ch, CellAttr attr);

  CellGrid grid_;
  int origin_x_ = 0;
  int origin_y_ = 0;
  CellSpan clip_{};
  PixelRect clip_px_{};  // the clip as it was given, to know an unchanged viewport
  bool viewport_set_ = false;
};

}  // namespace refit::platform

#endif  // TTFREFIT_PLATFORM_INCLUDE_UI_CELL_SURFACE_H_
