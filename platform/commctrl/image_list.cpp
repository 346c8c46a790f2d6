// Image lists: numbered icons of one size, drawn on the surface of the control that shows them.
// Each image keeps its own copy of the icon it was given; a symbol image (the shell's icons) also
// remembers its narrow symbol, so that it can be drawn transparently on the cells of a list row,
// and its pixels, which a surface of pixels shows.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "commctrl_internal.h"

namespace refit::platform::commctrl {

namespace {

struct Image {
  HICON icon = nullptr;   // with the picture's pixels and symbol rows
  std::u32string symbol;  // a small symbol image's symbol, drawn in the cells' own colours
};

struct ImageListRecord {
  int cx = 16;
  int cy = 16;
  UINT flags = 0;
  COLORREF background = CLR_NONE;
  std::vector<Image> images;
};

std::map<HIMAGELIST, ImageListRecord>& Lists() {
  static auto* lists = new std::map<HIMAGELIST, ImageListRecord>();
  return *lists;
}

ImageListRecord* Find(HIMAGELIST himl) {
  auto it = Lists().find(himl);
  return it == Lists().end() ? nullptr : &it->second;
}

HIMAGELIST NewHandle() {
  // Handles are never reused, so a destroyed list's handle stays invalid.
  static ULONG_PTR next = 0x51A0000;
  next += 4;
  return reinterpret_cast<HIMAGELIST>(next);
}

int Columns(const ImageListRecord& list) {
  return std::max(1, (list.cx + ui::kCellWidth - 1) / ui::kCellWidth);
}

}  // namespace

bool IsImageList(HIMAGELIST himl) {
  return Find(himl) != nullptr;
}

int AddSymbolImage(HIMAGELIST himl, std::u32string_view symbol, std::u32string_view large_top,
                   std::u32string_view large_bottom, const std::vector<std::uint32_t>& argb) {
  ImageListRecord* list = Find(himl);
  if (!list) return -1;
  const bool small = list->cy <= ui::kCellHeight;
  Image image;
  const bool has_pixels =
      argb.size() == static_cast<std::size_t>(list->cx) * static_cast<std::size_t>(list->cy);
  const std::uint32_t* pixels = has_pixels ? argb.data() : nullptr;
  image.icon = small ? ui::CreatePictureIcon(list->cx, list->cy, pixels, symbol)
                     : ui::CreatePictureIcon(list->cx, list->cy, pixels, large_top, large_bottom);
  if (small) image.symbol = std::u32string(symbol);
  list->images.push_back(std::move(image));
  return static_cast<int>(list->images.size()) - 1;
}

int ImageWidth(HIMAGELIST himl, const SurfaceMetrics& m) {
  const ImageListRecord* list = Find(himl);
  if (!list) return 0;
  return m.cells ? Columns(*list) * m.char_width : list->cx;
}

int ImageHeight(HIMAGELIST himl, const SurfaceMetrics& m) {
  const ImageListRecord* list = Find(himl);
  if (!list) return 0;
  return m.cells ? m.line_height : list->cy;
}

int PaintImage(ui::Painter& painter, HIMAGELIST himl, int index, int x, int y, CellAttr under,
               int max_width, int max_height) {
  const ImageListRecord* list = Find(himl);
  if (!list) return 0;
  const SurfaceMetrics& m = painter.metrics();
  const int width = std::min(ImageWidth(himl, m), max_width);
  const int height = m.cells ? max_height : std::min(list->cy, max_height);
  if (index < 0 || index >= static_cast<int>(list->images.size()) || width <= 0 || height <= 0) {
    return width;
  }
  const Image& image = list->images[static_cast<std::size_t>(index)];
  Picture picture = ui::IconPicture(image.icon);
  if (!image.symbol.empty()) {
    picture.attr = under;
    if (list->background != CLR_NONE) picture.attr.role = CellRole::kIcon;
  }
  // A surface of pixels scales a picture to its rectangle: there it keeps its own size, cut by
  // whatever the control draws over it next.
  const PixelRect rect = m.cells ? PixelRect{x, y, x + width, y + height}
                                 : PixelRect{x, y, x + list->cx, y + list->cy};
  painter.surface().DrawPicture(rect, picture);
  return width;
}

}  // namespace refit::platform::commctrl

using refit::platform::commctrl::Find;
using refit::platform::commctrl::Lists;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  (void)initial;
  (void)grow;
  if (cx <= 0 || cy <= 0) return nullptr;
  HIMAGELIST himl = refit::platform::commctrl::NewHandle();
  refit::platform::commctrl::ImageListRecord list;
  list.cx = cx;
  list.cy = cy;
  list.flags = flags;
  Lists()[himl] = std::move(list);
  return himl;
}

BOOL ImageList_Destroy(HIMAGELIST himl) {
  auto it = Lists().find(himl);
  if (it == Lists().end()) return FALSE;
  for (auto& image : it->second.images) DestroyIcon(image.icon);
  Lists().erase(it);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST himl) {
  const auto* list = Find(himl);
  return list ? static_cast<int>(list->images.size()) : 0;
}

int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON icon) {
  auto* list = Find(himl);
  if (!list || !icon) return -1;
  HICON copy = CopyIcon(icon);
  if (!copy) return -1;
  refit::platform::commctrl::Image image;
  image.icon = copy;
  if (i < 0) {
    list->images.push_back(image);
    return static_cast<int>(list->images.size()) - 1;
  }
  if (i >= static_cast<int>(list->images.size())) {
    DestroyIcon(copy);
    return -1;
  }
  auto& slot = list->images[static_cast<std::size_t>(i)];
  DestroyIcon(slot.icon);
  slot = image;
  return i;
}

COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF color) {
  auto* list = Find(himl);
  if (!list) return CLR_NONE;
  const COLORREF old = list->background;
  list->background = color;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl) {
  const auto* list = Find(himl);
  return list ? list->background : CLR_NONE;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdc, int x, int y, UINT style) {
  (void)style;
  if (!Find(himl)) return FALSE;
  refit::platform::ui::Painter painter(hdc);
  if (!painter.valid()) return FALSE;
  const refit::platform::CellAttr under =
      refit::platform::ui::ControlAttr(WindowFromDC(hdc), refit::platform::CellRole::kFace);
  // At most 4 x 2 cells on a surface of cells, the image's own size on one of pixels.
  const refit::platform::SurfaceMetrics& m = painter.metrics();
  const int max_width = m.cells ? 4 * m.char_width : (1 << 16);
  const int max_height = m.cells ? 2 * m.line_height : (1 << 16);
  refit::platform::commctrl::PaintImage(painter, himl, i, x, y, under, max_width, max_height);
  return TRUE;
}
