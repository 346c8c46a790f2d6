// Icons and cursors: icon handles for resource pictures and for symbols, the system icons of
// message boxes, icon drawing into cells (a 32 x 32 picture is 4 x 2 cells, each cell showing
// two half-block pixels in the picture's colours), and the cursor (only the wait cursor shows, as a
// busy state).
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "core.h"
#include "shown_windows.h"

namespace refit::platform::ui {

namespace {

struct SystemIcon {
  int id;
  const char32_t* row;
};

constexpr SystemIcon kSystemIcons[] = {
    {32512, U"[■]"},   // IDI_APPLICATION
    {32513, U"(X)"},   // IDI_HAND
    {32514, U"(?)"},   // IDI_QUESTION
    {32515, U"/!\\"},  // IDI_EXCLAMATION
    {32516, U"(i)"},   // IDI_ASTERISK
    {32517, U"[■]"},   // IDI_WINLOGO
};

std::map<const res::IconResource*, HICON>& ResourceIcons() {
  static auto* icons = new std::map<const res::IconResource*, HICON>();
  return *icons;
}

HICON SystemIconHandle(int id) {
  static auto* handles = new std::map<int, HICON>();
  auto it = handles->find(id);
  if (it != handles->end()) return it->second;
  for (const SystemIcon& s : kSystemIcons) {
    if (s.id != id) continue;
    Core& core = Core::Get();
    IconRecord rec;
    rec.system_id = id;
    rec.rows[0] = s.row;
    HICON h = core.AddIcon(std::move(rec));
    (*handles)[id] = h;
    return h;
  }
  return nullptr;
}

// The nearest of the 16 standard terminal colours (black, maroon, green, olive, navy, purple,
// teal, silver, then grey and the bright forms) to a palette entry.
std::uint8_t TerminalColour(COLORREF rgb) {
  static constexpr int kTones[16][3] = {
      {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
      {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
      {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  const int r = static_cast<int>(rgb & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>((rgb >> 16) & 0xFF);
  int best = 0;
  int best_distance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const int dr = r - kTones[i][0];
    const int dg = g - kTones[i][1];
    const int db = b - kTones[i][2];
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// The picture of an icon resource as cells: each cell shows two pixels of a picture scaled
// down to 8 x 8 blocks, the upper one in the foreground of an upper half block, the lower one
// in its background, in the picture's own colours. A block takes the colour of its detail (the
// most common colour other than the picture's main one) when that covers a quarter of it, else
// the main colour when it is mostly opaque, else stays transparent (the dialog's face).
void PaintPicture(Painter& painter, int col, int row, const res::IconResource& icon, int max_cols,
                  int max_rows) {
  const int w = icon.width;
  const int h = icon.height;
  const bool has_pixels = w > 0 && h > 0 && icon.pixels.size() == static_cast<std::size_t>(w * h);
  const bool has_mask = icon.mask.size() == static_cast<std::size_t>(w * h);
  const int cols = std::min(max_cols, (w + kCellWidth - 1) / kCellWidth);
  const int rows = std::min(max_rows, (h + kCellHeight - 1) / kCellHeight);
  const CellAttr attr{CellRole::kIcon, 0};
  if (!has_pixels) {
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) painter.Put(col + c, row + r, U'█', attr);
    }
    return;
  }
  std::vector<int> colour(static_cast<std::size_t>(w * h), -1);  // -1: transparent
  std::array<int, 16> counts{};
  for (int i = 0; i < w * h; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    if (has_mask && icon.mask[at]) continue;
    const BYTE index = icon.pixels[at];
    colour[at] = index < icon.palette.size() ? TerminalColour(icon.palette[index]) : 0;
    ++counts[static_cast<std::size_t>(colour[at])];
  }
  const int main_colour =
      static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  const int half = kCellHeight / 2;
  auto block_colour = [&](int x0, int y0) -> std::uint8_t {
    std::array<int, 16> seen{};
    int total = 0;
    int opaque = 0;
    for (int y = y0; y < y0 + half && y < h; ++y) {
      for (int x = x0; x < x0 + kCellWidth && x < w; ++x) {
        ++total;
        const int c = colour[static_cast<std::size_t>(y * w + x)];
        if (c < 0) continue;
        ++opaque;
        ++seen[static_cast<std::size_t>(c)];
      }
    }
    int detail = -1;
    for (int c = 0; c < 16; ++c) {
      if (c == main_colour || seen[static_cast<std::size_t>(c)] == 0) continue;
      if (detail < 0 ||
          seen[static_cast<std::size_t>(c)] > seen[static_cast<std::size_t>(detail)]) {
        detail = c;
      }
    }
    if (total == 0) return kNoColour;
    if (detail >= 0 && seen[static_cast<std::size_t>(detail)] * 4 >= total) {
      return static_cast<std::uint8_t>(detail);
    }
    if (opaque * 2 >= total) return static_cast<std::uint8_t>(main_colour);
    return kNoColour;
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const std::uint8_t top = block_colour(c * kCellWidth, r * kCellHeight);
      const std::uint8_t bottom = block_colour(c * kCellWidth, r * kCellHeight + half);
      CellAttr cell = attr;
      char32_t ch = U' ';
      if (top != kNoColour) {
        ch = U'▀';
        cell.fg = top;
        cell.bg = bottom;
      } else if (bottom != kNoColour) {
        ch = U'▄';
        cell.fg = bottom;
      }
      painter.Put(col + c, row + r, ch, cell);
    }
  }
}

}  // namespace

HICON IconFromResource(const res::IconResource* icon) {
  if (!icon) return nullptr;
  auto& cache = ResourceIcons();
  auto it = cache.find(icon);
  if (it != cache.end()) return it->second;
  Core& core = Core::Get();
  IconRecord rec;
  rec.resource = icon;
  HICON h = core.AddIcon(std::move(rec));
  cache[icon] = h;
  return h;
}

HICON CreateSymbolIcon(std::u32string_view top_row, std::u32string_view bottom_row) {
  Core& core = Core::Get();
  IconRecord rec;
  rec.rows[0] = std::u32string(top_row);
  rec.rows[1] = std::u32string(bottom_row);
  rec.shared = false;
  return core.AddIcon(std::move(rec));
}

int IconResourceId(HICON icon) {
  const IconRecord* rec = Core::Get().FindIcon(icon);
  if (!rec) return 0;
  if (rec->resource) return rec->resource->id;
  return rec->system_id;
}

void PaintIcon(Painter& painter, int col, int row, HICON icon, int max_cols, int max_rows) {
  const IconRecord* found = Core::Get().FindIcon(icon);
  if (!found) return;
  const IconRecord& rec = *found;
  if (rec.resource) {
    PaintPicture(painter, col, row, *rec.resource, max_cols, max_rows);
    NotePicture(painter, col, row, std::min(4, max_cols), std::min(2, max_rows), icon);
    return;
  }
  const CellAttr attr{CellRole::kIcon, 0};
  for (int r = 0; r < 2 && r < max_rows; ++r) {
    painter.Text(col, row + r, rec.rows[r], attr, max_cols);
  }
}

}  // namespace refit::platform::ui

using refit::platform::ui::Core;

HICON LoadIconA(HINSTANCE, LPCSTR name) {
  namespace res = refit::platform::res;
  if (!name) return nullptr;
  int id = 0;
  if (IS_INTRESOURCE(name)) {
    id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  } else if (name[0] == '#') {
    id = std::atoi(name + 1);
  } else {
    return refit::platform::ui::IconFromResource(res::FindIcon(std::string_view(name)));
  }
  if (id >= 32512 && id <= 32517) return refit::platform::ui::SystemIconHandle(id);
  return refit::platform::ui::IconFromResource(res::FindIcon(id));
}

BOOL DestroyIcon(HICON icon) {
  return Core::Get().DestroyIcon(icon) ? TRUE : FALSE;
}

HICON CopyIcon(HICON icon) {
  const refit::platform::ui::IconRecord* found = Core::Get().FindIcon(icon);
  if (!found) return nullptr;
  refit::platform::ui::IconRecord rec = *found;
  rec.shared = false;
  return Core::Get().AddIcon(std::move(rec));
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  using namespace refit::platform::ui;
  Core& core = Core::Get();
  const DcRecord* dc = core.FindDc(hdc);
  if (!dc || !core.FindIcon(icon)) return FALSE;
  TranscriptAnsi(
      {"drawicon", std::to_string(x), std::to_string(y), std::to_string(IconResourceId(icon))});
  Window* w = W(dc->hwnd);
  if (!w) return TRUE;
  // The cell of the icon's top-left pixel, then the icon over the cells its pixels cover.
  CellRect base = ClientCellsInTop(w);
  POINT off = ClientOffsetInTop(w);
  const int col = CellColAt(off.x + x) - base.col;
  const int row = CellRowAt(off.y + y) - base.row;
  Painter p(hdc);
  PaintIcon(p, col, row, icon);
  return TRUE;
}

namespace {

struct CursorState {
  HCURSOR current = nullptr;
  std::map<int, HCURSOR> by_id;
};

CursorState& Cursors() {
  static auto* state = new CursorState();
  return *state;
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  const int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  auto& by_id = Cursors().by_id;
  auto it = by_id.find(id);
  if (it != by_id.end()) return it->second;
  HCURSOR h = reinterpret_cast<HCURSOR>(Core::Get().NextHandle());
  by_id[id] = h;
  return h;
}

HCURSOR SetCursor(HCURSOR cursor) {
  CursorState& state = Cursors();
  HCURSOR old = state.current;
  state.current = cursor;
  // The wait cursor is the one cursor a cell screen can show: as a busy state.
  const bool busy = cursor && cursor == LoadCursorA(nullptr, IDC_WAIT);
  if (auto* p = Core::Get().presentation()) p->SetBusy(busy);
  return old;
}
