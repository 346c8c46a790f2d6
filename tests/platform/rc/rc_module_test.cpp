// The module that the build compiled from fixtures/sample.rc, checked field by field against the
// dialog templates, string, icon and version block the programs declare.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "rc_test_util.h"
#include "resource_table.h"

// Checks the resource module by value: a test takes one resource, compares it with literals, and
// stops early where a wrong size or a null result would make later reads invalid. Dialogs come
// straight from the module through Dialog(), and ExpectItems() walks their controls; strings, icon
// and version block come through the lookup functions. Expected non-ASCII text is written in UTF-8
// and passed through Gbk() first, because the module holds code page bytes. The last test joins
// both routes by comparing addresses, so a lookup has to return the module's own object and not a
// copy.
const refit::platform::res::ResourceModule& RefitResources_sample();

namespace refit::platform::res {
namespace {

using rc::testing::Gbk;

// One expected control, filled by position, so the field order must match the rows of the tables
// below. Text ordinal, extended style and help id have no column because ExpectItems() demands the
// same values for all rows.
struct ExpectedItem {
  int id;
  const char* class_name;
  const char* text;  // UTF-8
  short x, y, cx, cy;
  DWORD style;
};

// Returns a reference into the module's own vector, which the address comparisons in
// ModuleIsRegisteredForLookups depend on; the loop variable must stay a reference for the same
// reason. An unknown id throws, which gtest reports as a failure of the calling test, so callers
// need no null check.
const DialogTemplate& Dialog(int id) {
  for (const DialogTemplate& d : RefitResources_sample().dialogs) {
    if (d.id == id) return d;
  }
  throw std::runtime_error("no dialog " + std::to_string(id));
}

// Checks the controls of `d` from index `first` on.
void ExpectItems(const DialogTemplate& d, std::size_t first,
                 const std::vector<ExpectedItem>& expected) {
  // The loop indexes d.items without further checks, so the size has to match first. A failed
  // ASSERT leaves this helper but not the test that called it.
  ASSERT_EQ(d.items.size(), first + expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Controls are numbered from one in the trace: with first = 1 and i = 0 the message says
    // "control 2".
    SCOPED_TRACE("control " + std::to_string(first + i + 1));
    const DialogItem& item = d.items[first + i];
    const ExpectedItem& e = expected[i];
    EXPECT_EQ(item.id, e.id);
    EXPECT_EQ(item.class_name, e.class_name);
    EXPECT_EQ(item.text, Gbk(e.text));
    // A control carries either text or an ordinal. The one control here with an ordinal, the icon
    // of dialog 100, is checked by hand and passed over with first = 1.
    EXPECT_FALSE(item.text_ordinal.has_value());
    EXPECT_EQ(item.x, e.x);
    EXPECT_EQ(item.y, e.y);
    EXPECT_EQ(item.cx, e.cx);
    EXPECT_EQ(item.cy, e.cy);
    EXPECT_EQ(item.style, e.style) << std::hex << item.style;
    EXPECT_EQ(item.ex_style, 0u);
    EXPECT_EQ(item.help_id, 0u);
  }
}

// The expected bytes are spelled out and not made with Gbk(), so a mistake shared by that helper
// and the module cannot cancel out in the other tests.
TEST(RcModule, TextsAreGbkBytes) {
  // "确定" in GBK is C8 B7 B6 A8; the compiled caption of the OK button must be exactly that.
  EXPECT_EQ(Dialog(102).items[0].text, "\xC8\xB7\xB6\xA8");
  EXPECT_EQ(Dialog(102).typeface, "\xCB\xCE\xCC\xE5");  // 宋体
}

TEST(RcModule, FileListMainDialog) {
  const DialogTemplate& d = Dialog(102);
  EXPECT_TRUE(d.extended);
  EXPECT_EQ(d.language, kLanguageChinesePrc);
  EXPECT_EQ(d.style, 0x90C800C0u);
  EXPECT_EQ(d.ex_style, 0x00040000u);
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 0);
  EXPECT_EQ(d.cx, 290);
  EXPECT_EQ(d.cy, 157);
  EXPECT_EQ(d.caption, Gbk("雁丘2003 PC Truetype升级"));
  EXPECT_EQ(d.point_size, 9);
  EXPECT_EQ(d.weight, 0);
  EXPECT_FALSE(d.italic);
  EXPECT_EQ(d.charset, 1);
  EXPECT_EQ(d.typeface, Gbk("宋体"));
  EXPECT_TRUE(d.menu.empty());
  EXPECT_TRUE(d.window_class.empty());
  // Rows stand in template order and are matched by position. Matching by id would not work, since
  // -1 is used by more than one static control.
  ExpectItems(
      d, 0,
      {
          {1, "Button", "确定", 72, 136, 50, 14, 0x58010001},
          {2, "Button", "取消", 185, 136, 50, 14, 0x50010000},
          {-1, "Static", "请先确认您准备升级的TTF文件不是只读文件。", 7, 7, 187, 11, 0x50020000},
          {1000, "Button", "浏览", 213, 14, 65, 19, 0x50010000},
          {1002, "ListBox", "", 7, 35, 276, 75, 0x50B14103},
          {-1, "Static", "然后请按浏览选择准备升级的字库文件。", 7, 19, 188, 11, 0x50020000},
          {1003, "msctls_progress32", "Progress1", 7, 117, 276, 11, 0x40800000},
      });
}

TEST(RcModule, AboutBoxIsAClassicTemplateWithTheIcon) {
  const DialogTemplate& d = Dialog(100);
  // Weight, italic and charset are not compared in this test: a classic DLGTEMPLATE has no such
  // fields, while point size and typeface exist in both forms.
  EXPECT_FALSE(d.extended);
  EXPECT_EQ(d.style, 0x80C800C0u);
  EXPECT_EQ(d.cx, 235);
  EXPECT_EQ(d.cy, 55);
  EXPECT_EQ(d.caption, Gbk("关于 name"));
  EXPECT_EQ(d.point_size, 9);
  EXPECT_EQ(d.typeface, Gbk("宋体"));
  // Guards the read of items[0] below: one icon plus the three controls handed to ExpectItems().
  ASSERT_EQ(d.items.size(), 4u);
  const DialogItem& icon = d.items[0];
  EXPECT_EQ(icon.id, -1);
  EXPECT_EQ(icon.class_name, "Static");
  // Must hold before the optional is dereferenced on the next line.
  ASSERT_TRUE(icon.text_ordinal.has_value());
  // The same id under which IconIsTheDrawnPicture looks up the icon, so the dialog refers to a
  // picture the module really holds.
  EXPECT_EQ(*icon.text_ordinal, 128);
  EXPECT_EQ(icon.style, 0x50000003u);
  EXPECT_EQ(icon.x, 11);
  EXPECT_EQ(icon.cx, 20);
  EXPECT_EQ(icon.cy, 20);
  // Starts at index 1 because ExpectItems() would reject the ordinal of control 0; 1 + 3 rows
  // gives the 4 controls asserted above.
  ExpectItems(d, 1,
              {
                  {-1, "Static", "name 1.0 版", 40, 10, 119, 8, 0x50020080},
                  {-1, "Static", "版权所有 (C) 2003", 40, 25, 119, 8, 0x50020000},
                  {1, "Button", "确定", 178, 7, 50, 14, 0x50030001},
              });
}

TEST(RcModule, UpgradeMainDialog) {
  const DialogTemplate& d = Dialog(202);
  EXPECT_TRUE(d.extended);
  EXPECT_EQ(d.style, 0x90C800C0u);
  EXPECT_EQ(d.ex_style, 0x00040000u);
  EXPECT_EQ(d.cx, 290);
  EXPECT_EQ(d.cy, 189);
  EXPECT_EQ(d.caption, Gbk("雁丘2003 PC  SP4 Truetype升级"));
  EXPECT_EQ(d.charset, 1);
  // Ids shared with dialog 102 differ in place or style, so rows cannot be copied between the
  // tables: list box 1002 has style 0x40B14103 here and 0x50B14103 there. Adjacent literals join
  // into one text, and the run of spaces inside the first long label counts in the comparison.
  ExpectItems(
      d, 0,
      {
          {1, "Button", "确定", 77, 168, 50, 14, 0x50010000},
          {2, "Button", "取消", 179, 168, 50, 14, 0x50010000},
          {-1, "Static",
           "对已安装在系统中的雁丘字库进行升级，按确定按钮开始升级。      "
           "（如果字体已经安装进系统请使用该选项）",
           29, 7, 254, 17, 0x50020000},
          {1000, "Button", "选择目录", 31, 99, 77, 13, 0x50010000},
          {1002, "ListBox", "", 242, 95, 41, 9, 0x40B14103},
          {1004, "Static", "", 7, 152, 270, 11, 0x50020000},
          {1003, "msctls_progress32", "Progress1", 7, 171, 42, 11, 0x48800000},
          {1005, "Button", "Radio1", 13, 7, 11, 9, 0x50000009},
          {1006, "Button", "Radio2", 13, 33, 10, 12, 0x50000009},
          {-1, "Static", "选择字库文件进行升级。(如果您正准备安装字库请选择该项)", 29, 35, 254, 10,
           0x50020000},
          {-1, "Static", "步骤1：请在您的光驱里放入雁丘字库光盘", 33, 47, 175, 8, 0x50020000},
          {-1, "Static",
           "步骤2：在硬盘上新建一个文件夹，将光盘中的所有文件及目录拷贝到该文件夹中。", 32, 59, 251,
           15, 0x50020000},
          {-1, "Static",
           "步骤3：按下面的“选择目录”按钮，选择刚才新建文件夹下存放ttf文件的目录，通常ttf文件放"
           "在fonts目录下。",
           32, 78, 251, 16, 0x50020000},
          {-1, "Static",
           "步骤4：按确定按钮开始升级，升级成功之后请运行新建文件夹下的setup.exe开始安装。", 31,
           114, 252, 16, 0x50020000},
          {1008, "Static", "", 113, 99, 161, 12, 0x50020000},
          {-1, "Static", "如有疑问请打电话 010-12345678 联系。", 31, 137, 224, 11, 0x50020000},
      });
}

TEST(RcModule, FolderPickerDialog) {
  const DialogTemplate& d = Dialog(132);
  EXPECT_FALSE(d.extended);
  EXPECT_EQ(d.style,
            0x80C800C0u);  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
  EXPECT_EQ(d.ex_style, 0u);
  EXPECT_EQ(d.cx, 174);
  EXPECT_EQ(d.cy, 170);
  EXPECT_EQ(d.caption, Gbk("请选择安装路径"));
  EXPECT_EQ(d.point_size, 10);
  // The two buttons captioned 确定 and 取消 have ids 1006 and 1005 here, not the 1 and 2 they have in
  // dialogs 102 and 202.
  ExpectItems(d, 0,
              {
                  {1003, "SysTreeView32", "Tree1", 14, 23, 145, 94, 0x50810027},
                  {1006, "Button", "确定", 21, 151, 41, 12, 0x50010000},
                  {1005, "Button", "取消", 106, 150, 47, 13, 0x50010000},
                  {-1, "Static", "路径:", 10, 7, 24, 10, 0x50020000},
                  {1007, "Static", "", 35, 7, 125, 10, 0x50020000},
                  {1009, "ComboBoxEx32", "", 14, 126, 145, 59, 0x50210103},
              });
}

TEST(RcModule, StringTableInTwoLanguages) {
  // Id 101 exists once per language, so the language argument decides which text comes back. A
  // null result means not found and has to be ruled out before the dereference.
  const std::string* chinese = FindString(101, kLanguageChinesePrc);
  ASSERT_NE(chinese, nullptr);
  EXPECT_EQ(*chinese, Gbk("关于 name(&A)..."));
  const std::string* english = FindString(101, kLanguageEnglishUs);
  ASSERT_NE(english, nullptr);
  // Plain ASCII has the same bytes in UTF-8 and GBK, so no conversion is needed.
  EXPECT_EQ(*english, "&About name...");
  // Both languages are stored as separate entries, and nothing else is in the table.
  EXPECT_EQ(RefitResources_sample().strings.size(), 2u);
}

TEST(RcModule, IconIsTheDrawnPicture) {
  const IconResource* icon = FindIcon(128);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->language, kLanguageChinesePrc);
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->height, 32);
  EXPECT_EQ(icon->bit_count, 4);
  // Four bits per pixel give 16 colours; the size is asserted because entries up to 15 are read
  // next.
  ASSERT_EQ(icon->palette.size(), 16u);
  EXPECT_EQ(icon->palette[0], RGB(0, 0, 0));
  EXPECT_EQ(icon->palette[4], RGB(0x10, 0x40, 0xA0));  // the picture's own colour 4
  EXPECT_EQ(icon->palette[15], RGB(0xFF, 0xFF, 0xFF));

  // Read the picture here, independently of the tools, and compare pixel by pixel.
  std::ifstream in(REFIT_RC_FIXTURES "/app_icon.txt");
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) {
    // Blank lines, lines starting with '#' and lines starting with "color" are not picture rows;
    // what remains is the grid, top row first.
    if (!line.empty() && line[0] != '#' && line.rfind("color", 0) != 0) rows.push_back(line);
  }
  // Also catches a picture file that could not be opened, since rows would then be empty.
  ASSERT_EQ(rows.size(), 32u);
  ASSERT_EQ(icon->pixels.size(), 32u * 32u);
  ASSERT_EQ(icon->mask.size(), 32u * 32u);
  // Text row 0 is compared with pixels[0] to pixels[31], so the module keeps pixels top row first,
  // although an .ico file stores them bottom row first.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const char c = rows[y][x];
      // '.' gives 0, '7' gives 7, 'A' gives 10 and 'F' gives 15. The dot has to be tested first:
      // its code is below '9', so the digit branch would turn it into -2.
      const int index = c == '.' ? 0 : (c <= '9' ? c - '0' : c - 'A' + 10);
      EXPECT_EQ(icon->pixels[y * 32 + x], index) << "pixel " << x << "," << y;
      // The mask tells a transparent dot from a drawn '0': both have colour index 0, but the dot
      // has mask 1 and the '0' has mask 0.
      EXPECT_EQ(icon->mask[y * 32 + x], c == '.' ? 1 : 0) << "mask " << x << "," << y;
    }
  }
  // Beyond the decoded pixels, the raw icon bytes in the module must equal the built icon file
  // byte for byte.
  const std::string built = rc::testing::ReadFile(REFIT_RC_BUILT_ICON);
  EXPECT_EQ(std::string(icon->ico_bytes.begin(), icon->ico_bytes.end()), built);
}

TEST(RcModule, VersionBlock) {
  const VersionInfo* v = GetVersionInfo();
  ASSERT_NE(v, nullptr);
  // Compares addresses: the lookup hands out the module's own block.
  EXPECT_EQ(v, &*RefitResources_sample().version);
  EXPECT_EQ(v->file_version_ms, 0x00010000u);  // 1.0
  EXPECT_EQ(v->file_version_ls, 0x00000001u);  // .0.1
  EXPECT_EQ(v->product_version_ms, 0x00010000u);
  EXPECT_EQ(v->product_version_ls, 0x00000001u);
  EXPECT_EQ(v->file_flags_mask, 0x3Fu);
  EXPECT_EQ(v->file_flags, 0u);  // _DEBUG is not defined
  EXPECT_EQ(v->file_os, 4u);
  EXPECT_EQ(v->file_type, 1u);
  EXPECT_EQ(v->file_subtype, 0u);
  ASSERT_EQ(v->string_tables.size(), 1u);
  const VersionStringTable& table = v->string_tables[0];
  // The key is two hexadecimal halves: 0804 is the language and 04B0 is 1200, the code page. The
  // two fields below and the translation pair at the end must agree with it.
  EXPECT_EQ(table.block_key, "080404B0");
  EXPECT_EQ(table.language, 0x0804);
  EXPECT_EQ(table.codepage, 1200);
  // Each value is stated twice because the module stores it twice, as code page bytes and as
  // UTF-16. Rows are compared by index, so their order is part of the expectation.
  struct {
    const char* key;
    const char* value;
    const char16_t* utf16;
  } const expected[] = {
      {"CompanyName", "", u""},
      {"FileDescription", "name Microsoft 基础类应用程序", u"name Microsoft 基础类应用程序"},
      {"FileVersion", "1, 0, 0, 1", u"1, 0, 0, 1"},
      {"InternalName", "name", u"name"},
      {"LegalCopyright", "版权所有 (C) 2003", u"版权所有 (C) 2003"},
      {"LegalTrademarks", "", u""},
      {"OriginalFilename", "name.EXE", u"name.EXE"},
      {"ProductName", "name 应用程序", u"name 应用程序"},
      {"ProductVersion", "1, 0, 0, 1", u"1, 0, 0, 1"},
  };
  // Keeps the indexing below inside table.strings.
  ASSERT_EQ(table.strings.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].key);
    EXPECT_EQ(table.strings[i].key, expected[i].key);
    EXPECT_EQ(table.strings[i].value, Gbk(expected[i].value));
    EXPECT_EQ(table.strings[i].value_utf16, expected[i].utf16);
  }
  const VersionString* product = v->FindString("ProductName");
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(product->value, Gbk("name 应用程序"));
  // A key missing from the table yields null, not an empty string; keys present with an empty
  // value, such as CompanyName, are covered by the loop.
  EXPECT_EQ(v->FindString("Comments"), nullptr);
  ASSERT_EQ(v->translations.size(), 1u);
  EXPECT_EQ(v->translations[0], std::make_pair(WORD{0x0804}, WORD{1200}));
}

TEST(RcModule, ModuleIsRegisteredForLookups) {
  const ResourceModule& module = RefitResources_sample();
  EXPECT_EQ(module.name, "sample");
  // Addresses are compared, not contents, so a lookup that returned an equal copy would fail here.
  EXPECT_EQ(FindDialogTemplate(102), &Dialog(102));
  EXPECT_EQ(FindDialogTemplate(132), &Dialog(132));
  EXPECT_EQ(FindIcon(128), &module.icons[0]);
}

}  // namespace
}  // namespace refit::platform::res
