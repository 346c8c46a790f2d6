// CPathLabel on the picker's label field (125 x 10 dialog units): the text it draws, shortened
// in the middle (keeping the last folder) or at the end, the ampersand as a mnemonic prefix or
// not, the face-coloured background, and the stored text never changed by the shortening.
#include <gtest/gtest.h>

#include <string>

#include "path_label.h"
#include "tests/ttfrefit/picker/picker_host.h"
#include "ui_control.h"

namespace refit::test {
namespace {

struct LabelCase {
  const char* label;
  UINT format;
  BOOL path_ellipsis;
  const char* text;     // UTF-8
  const char* shown;    // what the label's cells read, trailing blanks cut
  int underlined = -1;  // the column of the underlined character, -1 for none
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const LabelCase& c, std::ostream* out) {
  *out << c.label;
}

class PathLabelDraw : public ::testing::TestWithParam<LabelCase> {};

TEST_P(PathLabelDraw, DrawsTheWindowTextShortenedToFit) {
  const LabelCase& c = GetParam();
  CPathLabel label(c.format, c.path_ellipsis);
  CPickerHost host;
  host.label = &label;
  host.body = [&] {
    const std::string text = Ansi(c.text);
    label.SetWindowText(text.c_str());
    ScreenLines();
    const platform::ui::CellRect cells = platform::ui::ScreenCells(label.m_hWnd);
    ASSERT_EQ(cells.rows, 1);
    const platform::CellGrid& grid = platform::ScreenGrid();
    std::u32string shown;
    int underlined = -1;
    for (int col = 0; col < cells.cols; ++col) {
      const platform::Cell& cell = grid.at(cells.col + col, cells.row);
      if (cell.width != 0) shown += cell.ch;
      if (cell.attr.flags & platform::kCellUnderline) underlined = col;
      // The background is the dialog face; the text is drawn on it.
      EXPECT_EQ(cell.attr.role, platform::CellRole::kFace) << "column " << col;
    }
    while (!shown.empty() && shown.back() == U' ') shown.pop_back();
    EXPECT_EQ(platform::EncodeUtf8(shown), c.shown);
    EXPECT_EQ(underlined, c.underlined);
    // The shortening draws a copy: the window keeps its text.
    CString kept;
    label.GetWindowText(kept);
    EXPECT_EQ(kept, text.c_str());
  };
  RunHost(host);
}

// The label is 31 columns wide.
INSTANTIATE_TEST_SUITE_P(
    Texts, PathLabelDraw,
    ::testing::Values(
        LabelCase{"fits", DT_VCENTER, TRUE, "c:\\Fonts\\", "c:\\Fonts\\"},
        LabelCase{"empty", DT_VCENTER, TRUE, "", ""},
        // The picker's settings: the middle gives way, the last folder stays.
        LabelCase{"path_ellipsis", DT_VCENTER, TRUE, "c:\\fontcd\\brand fonts\\truetype\\yanqiu\\",
                  "c:\\fontcd\\brand font...\\yanqiu\\"},
        LabelCase{"path_ellipsis_wide", DT_VCENTER, TRUE,
                  "c:\\字库光盘\\所有的雁丘字库\\方正字体\\",
                  "c:\\字库光盘\\所有的...\\方正字体\\"},
        LabelCase{"last_folder_too_long", DT_VCENTER, TRUE,
                  "c:\\a\\abcdefghijklmnopqrstuvwxyz0123456789\\",
                  "...\\abcdefghijklmnopqrstuvwx..."},
        // Path ellipsis off: the end gives way.
        LabelCase{"end_ellipsis", DT_VCENTER, FALSE, "c:\\fontcd\\brand fonts\\truetype\\yanqiu\\",
                  "c:\\fontcd\\brand fonts\\truety..."},
        // Without DT_NOPREFIX an ampersand marks the next character, two draw one.
        LabelCase{"prefix", DT_VCENTER, TRUE, "c:\\a&b\\", "c:\\ab\\", 4},
        LabelCase{"double_ampersand", DT_VCENTER, TRUE, "c:\\a&&b\\", "c:\\a&b\\"},
        LabelCase{"prefix_in_shortened_text", DT_VCENTER, TRUE,
                  "c:\\fontcd\\brand fonts\\truetype\\&yanqiu\\",
                  "c:\\fontcd\\brand font...\\yanqiu\\", 24},
        // The constructor's flags as the picker passes them: DT_NOPREFIX, so it is drawn.
        LabelCase{"no_prefix", DT_NOPREFIX | DT_VCENTER, FALSE, "c:\\a&b\\", "c:\\a&b\\"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace refit::test
