// What the parts of the extended combo box share: its entries and selection, the link from its
// drop-down list back to it, and the few operations both of its files use. Private to the
// control's files.
#ifndef TTFREFIT_PLATFORM_COMMCTRL_COMBO_BOX_EX_INTERNAL_H_
#define TTFREFIT_PLATFORM_COMMCTRL_COMBO_BOX_EX_INTERNAL_H_

#include <memory>
#include <string>
#include <vector>

#include "commctrl_internal.h"

namespace refit::platform::commctrl::combo {

using ui::ActionOutcome;
using ui::CellRect;
using ui::Painter;

constexpr const char* kDropListClass = "ComboLBox";

struct Entry {
  std::string text;  // ANSI
  int image = 0;
  int selected_image = 0;
  int overlay = 0;
  int indent = 0;
  LPARAM data = 0;
};

struct ComboData {
  std::vector<Entry> entries;
  int cur = -1;
  HIMAGELIST images = nullptr;
  DWORD ex_style = 0;
  int list_px = 0;  // the drop-down list's height: the template's height below the field
  HWND popup = nullptr;
  int highlight = -1;  // the entry marked in the open list
  int top = 0;         // the first entry the open list shows
  int wheel_rest = 0;  // a part of a wheel notch not yet scrolled
};

struct DropListData {
  HWND combo = nullptr;
};

// ---- Entries and selection (combo_box_ex.cpp) ----

std::shared_ptr<ComboData> DataOf(HWND hwnd);
int Count(const ComboData& d);
bool Valid(const ComboData& d, WPARAM index);
void Repaint(HWND hwnd);
// The height of an entry's line in the field and the list on a surface with metrics `m`.
int EntryHeight(const ComboData& d, const SurfaceMetrics& m);
// Rows of entries the open list shows.
int ListRows(HWND hwnd, const ComboData& d);
void KeepHighlightShown(HWND hwnd, ComboData& d);
int FindByChar(const ComboData& d, int after, char32_t ch);
// Makes `index` the selection and notifies CBN_SELCHANGE; a keyboard step onto the selected
// entry does nothing, an entry chosen from the open list (`chosen`) always notifies.
void UserSelect(HWND hwnd, ComboData& d, int index, bool chosen = false);

// ---- The field and its drop-down list (combo_box_ex_list.cpp) ----

void PaintField(HWND hwnd, ComboData& d);
LRESULT CALLBACK DropListProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
void CloseList(HWND hwnd, ComboData& d);
void DropDown(HWND hwnd, const std::shared_ptr<ComboData>& d);
void KeyDown(HWND hwnd, const std::shared_ptr<ComboData>& d, UINT vk);

}  // namespace refit::platform::commctrl::combo

#endif  // TTFREFIT_PLATFORM_COMMCTRL_COMBO_BOX_EX_INTERNAL_H_
