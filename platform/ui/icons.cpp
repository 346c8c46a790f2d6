// Icons and cursors: icon handles for resource pictures, for symbols and for pictures made in
// code, the system icons of message boxes, icon drawing through the surface (on cells a 32 x 32
// picture is 4 x 2 cells of half blocks), and the cursor (only the wait cursor shows, as a
// busy state).
#include <cstdlib>
#include <string>
#include <vector>

#include "core.h"

namespace refit::platform::ui {

namespace {

// One system icon: its numeric id and the single row of text that stands for it;
// `SystemIconHandle` puts that row in `rows[0]`.
struct SystemIcon {
  int id;
  const char32_t* row;
};

// The ids run from 32512 to 32517 without a gap, and `LoadIconA` tests for exactly that range, so
// an entry added outside it would not be reached until that test is widened too.
constexpr SystemIcon kSystemIcons[] = {
    {32512, U"[■]"},   // IDI_APPLICATION
    {32513, U"(X)"},   // IDI_HAND
    {32514, U"(?)"},   // IDI_QUESTION
    {32515, U"/!\\"},  // IDI_EXCLAMATION
    {32516, U"(i)"},   // IDI_ASTERISK
    {32517, U"[■]"},   // IDI_WINLOGO
};

// Keyed by the resource's address, not its id or contents, so a resource has to stay at one
// address for as long as its entry is here. The map is never freed, so it remains usable while
// other statics are destroyed.
std::map<const res::IconResource*, HICON>& ResourceIcons() {
  static auto* icons = new std::map<const res::IconResource*, HICON>();
  return *icons;
}

// Makes the handle on the first request and returns the same one afterwards; an id that is not in
// the table gives null.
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

// An icon resource's pixels as ARGB at their own size: transparent where the mask says so, a
// palette index out of range black.
std::vector<std::uint32_t> ResourceArgb(const res::IconResource& icon) {
  std::vector<std::uint32_t> out;
  const int w = icon.width;
  const int h = icon.height;
  // An empty result means no usable pixels; `IconFromResource` tests for it before it sets a size.
  if (w <= 0 || h <= 0 || icon.pixels.size() != static_cast<std::size_t>(w * h)) return out;
  // A mask counts only when it has one entry per pixel; otherwise the whole picture is opaque.
  const bool has_mask = icon.mask.size() == icon.pixels.size();
  out.resize(icon.pixels.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    // `resize` filled the output with zeros, so a skipped pixel keeps alpha 0.
    if (has_mask && icon.mask[i]) continue;
    const BYTE index = icon.pixels[i];
    const COLORREF c = index < icon.palette.size() ? icon.palette[index] : 0;
    // A COLORREF holds red in its low byte and ARGB holds blue there, so the two swap: 0x000080FF
    // (red 255, green 128) becomes 0xFFFF8000.
    out[i] = 0xFF000000u | (static_cast<std::uint32_t>(c & 0xFF) << 16) | (c & 0xFF00) |
             ((c >> 16) & 0xFF);
  }
  return out;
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
  rec.argb = ResourceArgb(*icon);
  // A resource without usable pixels still gets a handle, and `IconResourceId` can still report
  // its id.
  if (!rec.argb.empty()) {
    rec.width = icon->width;
    rec.height = icon->height;
  }
  HICON h = core.AddIcon(std::move(rec));
  cache[icon] = h;
  return h;
}

// A resource's own id comes before `system_id`; an unknown handle gives 0.
int IconResourceId(HICON icon) {
  const IconRecord* rec = Core::Get().FindIcon(icon);
  if (!rec) return 0;
  if (rec->resource) return rec->resource->id;
  return rec->system_id;
}

// `argb` must hold width * height pixels. They are copied, so the caller may free them afterwards.
// With a null pointer or a size that is not positive, the icon has only its two symbol rows.
HICON CreatePictureIcon(int width, int height, const std::uint32_t* argb,
                        std::u32string_view top_row, std::u32string_view bottom_row) {
  IconRecord rec;
  if (width > 0 && height > 0 && argb) {
    rec.width = width;
    rec.height = height;
    rec.argb.assign(argb, argb + static_cast<std::ptrdiff_t>(width) * height);
  }
  rec.rows[0] = std::u32string(top_row);
  rec.rows[1] = std::u32string(bottom_row);
  rec.shared = false;
  return Core::Get().AddIcon(std::move(rec));
}

Picture IconPicture(HICON icon) {
  Picture picture;
  const IconRecord* rec = Core::Get().FindIcon(icon);
  if (!rec) return picture;
  if (!rec->argb.empty()) {
    picture.width = rec->width;
    picture.height = rec->height;
    // Points into the icon's record rather than to a copy, so the picture must be used before the
    // icon is destroyed.
    picture.argb = rec->argb.data();
  }
  picture.system_icon = rec->system_id;
  picture.symbol_rows[0] = rec->rows[0];
  picture.symbol_rows[1] = rec->rows[1];
  return picture;
}

void DrawIconIn(Painter& painter, const PixelRect& rect, HICON icon) {
  if (!painter.valid() || !Core::Get().FindIcon(icon)) return;
  painter.surface().DrawPicture(rect, IconPicture(icon));
}

}  // namespace refit::platform::ui

using refit::platform::ui::Core;

HICON LoadIconA(HINSTANCE, LPCSTR name) {
  namespace res = refit::platform::res;
  if (!name) return nullptr;
  int id = 0;
  // Has to come before `name[0]` is read: an integer resource is a small number in the pointer
  // itself, not an address.
  if (IS_INTRESOURCE(name)) {
    id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  } else if (name[0] == '#') {
    id = std::atoi(name + 1);
  } else {
    return refit::platform::ui::IconFromResource(res::FindIcon(std::string_view(name)));
  }
  // "#32513" and the integer 32513 both arrive here as the same id. System ids are taken first, so
  // a resource numbered in this range is not found by number.
  if (id >= 32512 && id <= 32517) return refit::platform::ui::SystemIconHandle(id);
  return refit::platform::ui::IconFromResource(res::FindIcon(id));
}

BOOL DestroyIcon(HICON icon) {
  return Core::Get().DestroyIcon(icon) ? TRUE : FALSE;
}

HICON CopyIcon(HICON icon) {
  const refit::platform::ui::IconRecord* found = Core::Get().FindIcon(icon);
  if (!found) return nullptr;
  // Copies the pixels too, so the new icon does not depend on the old one's. The resource pointer
  // and `system_id` come along, and the copy reports the same id.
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
  // The call is already in the transcript by now, so a DC without a window is recorded and
  // succeeds with nothing drawn.
  if (!W(dc->hwnd)) return TRUE;
  // From the cell of the icon's top-left pixel, over what a large icon covers.
  Painter p(hdc);
  const POINT at = p.PointFromClient(x, y);
  const int size = p.metrics().icon_size;
  DrawIconIn(p, refit::platform::PixelRect{at.x, at.y, at.x + size, at.y + size}, icon);
  return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT step,
                HBRUSH background, UINT flags) {
  using namespace refit::platform::ui;
  (void)step;
  (void)background;
  (void)flags;
  Core& core = Core::Get();
  const DcRecord* dc = core.FindDc(hdc);
  if (!dc || !core.FindIcon(icon)) return FALSE;
  if (!W(dc->hwnd)) return TRUE;
  Painter p(hdc);
  const refit::platform::Picture picture = IconPicture(icon);
  // 0 x 0 is the icon's own size (a symbol icon counts as a large icon).
  if (width <= 0) width = picture.argb ? picture.width : p.metrics().icon_size;
  // Each dimension falls back by itself: 16 x 0 with a 32 x 32 picture draws 16 x 32.
  if (height <= 0) height = picture.argb ? picture.height : p.metrics().icon_size;
  // Only the size of `r` is used; the corner comes from `at`, placed as `DrawIcon` places it.
  const refit::platform::PixelRect r = p.FromClient(RECT{x, y, x + width, y + height});
  const POINT at = p.PointFromClient(x, y);
  DrawIconIn(p, refit::platform::PixelRect{at.x, at.y, at.x + r.width(), at.y + r.height()}, icon);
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

// Each integer id gets one lasting handle, whatever the id; `SetCursor` relies on this to
// recognise the wait cursor by comparing handles. Cursors named by a string give null.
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
  // Sent on every call, so setting null or another cursor ends the busy state. Without a
  // presentation the current cursor is still remembered.
  if (auto* p = Core::Get().presentation()) p->SetBusy(busy);
  return old;
}
