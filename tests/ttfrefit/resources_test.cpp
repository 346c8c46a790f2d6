// The resources of ttfrefit as the program finds them: dialog templates 102, 100 and 132 with
// every control, string 101, icon 128 and the version block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource_table.h"
#include "standin_system.h"
#include "win32_styles.h"

namespace {

using refit::platform::res::DialogItem;
using refit::platform::res::DialogTemplate;

std::string Ansi(std::string_view utf8) {
  return refit::standin::Utf8ToAnsi(utf8);
}

// One expected row of a dialog template. Rows are matched by position, since the id -1 is shared
// by several labels of one dialog. Positions and sizes are in dialog units, not pixels.
struct Control {
  int id;
  const char* class_name;
  const char* text;  // UTF-8
  short x, y, cx, cy;
  DWORD style;
};

// Controls that start hidden have to spell out WS_CHILD by itself instead of using this.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Compares a whole template with its expected rows, in order. The order matters because Windows
// creates controls in template order, and the Tab key follows it.
void ExpectControls(const DialogTemplate& dialog, const std::vector<Control>& expected) {
  // The loop indexes dialog.items by the positions of expected, so the sizes must agree first. A
  // failure here returns from this helper only; the calling test goes on.
  ASSERT_EQ(dialog.items.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const DialogItem& item = dialog.items[i];
    const Control& want = expected[i];
    // The position is counted from 1 and goes with the id, because an id of -1 would not tell
    // which label failed.
    SCOPED_TRACE("control " + std::to_string(i + 1) + ", id " + std::to_string(want.id));
    EXPECT_EQ(item.id, want.id);
    EXPECT_EQ(item.class_name, want.class_name);
    EXPECT_EQ(item.text, Ansi(want.text));
    EXPECT_EQ(item.x, want.x);
    EXPECT_EQ(item.y, want.y);
    EXPECT_EQ(item.cx, want.cx);
    EXPECT_EQ(item.cy, want.cy);
    // Styles are bit masks, so a mismatch is also printed in hexadecimal, where the differing bits
    // are easier to see.
    EXPECT_EQ(item.style, want.style) << std::hex << item.style << " != " << want.style;
    // Control has no field for extended styles: every listed control must have none. A control
    // that gains one needs a new field here.
    EXPECT_EQ(item.ex_style, 0u);
  }
}

TEST(RefitResources, MainDialogTemplate) {
  const DialogTemplate* dialog = refit::platform::res::FindDialogTemplate(102);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->extended);
  EXPECT_EQ(dialog->caption, Ansi("雁丘2003 PC  SP4 Truetype升级"));
  EXPECT_EQ(dialog->style,
            WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
  EXPECT_EQ(dialog->ex_style, WS_EX_APPWINDOW);
  // Comparing the four numbers as one vector reports the whole rectangle on a mismatch, in the
  // order x, y, width, height.
  EXPECT_EQ((std::vector<short>{dialog->x, dialog->y, dialog->cx, dialog->cy}),
            (std::vector<short>{0, 0, 290, 189}));
  // DS_SETFONT in the style above is what makes a template carry font data. The charset below
  // exists only in the extended form, so the folder picker's test has none to check.
  EXPECT_EQ(dialog->point_size, 9);
  EXPECT_EQ(dialog->typeface, Ansi("宋体"));
  EXPECT_EQ(dialog->charset, 1);

  constexpr DWORD kStatic = kChild | WS_GROUP | SS_LEFT;
  // BS_PUSHBUTTON is zero, so the comparison also proves that a button lacks BS_DEFPUSHBUTTON.
  // Both 确定 and 取消 are plain push buttons in this template.
  constexpr DWORD kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;
  // Ids 1 and 2 are the standard IDOK and IDCANCEL. The list box 1002 and the progress bar 1003
  // lack WS_VISIBLE, so they start hidden, and the progress bar is disabled as well. The radio
  // buttons have no WS_TABSTOP; adding it to the template would fail here.
  ExpectControls(
      *dialog,
      {
          {1, "Button", "确定", 77, 168, 50, 14, kPush},
          {2, "Button", "取消", 179, 168, 50, 14, kPush},
          {-1, "Static",
           "对已安装在系统中的雁丘字库进行升级，按确定按钮开始升级。      "
           "（如果字体已经安装进系统请使用该选项）",
           29, 7, 254, 17, kStatic},
          {1000, "Button", "选择目录", 31, 99, 77, 13, kPush},
          {1002, "ListBox", "", 242, 95, 41, 9,
           WS_CHILD | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT |
               LBS_NOINTEGRALHEIGHT | LBS_NOSEL},
          {1004, "Static", "", 7, 152, 270, 11, kStatic},
          {1003, "msctls_progress32", "Progress1", 7, 171, 42, 11,
           WS_CHILD | WS_DISABLED | WS_BORDER},
          {1005, "Button", "Radio1", 13, 7, 11, 9, kChild | BS_AUTORADIOBUTTON},
          {1006, "Button", "Radio2", 13, 33, 10, 12, kChild | BS_AUTORADIOBUTTON},
          {-1, "Static", "选择字库文件进行升级。(如果您正准备安装字库请选择该项)", 29, 35, 254, 10,
           kStatic},
          {-1, "Static", "步骤1：请在您的光驱里放入雁丘字库光盘", 33, 47, 175, 8, kStatic},
          {-1, "Static",
           "步骤2：在硬盘上新建一个文件夹，将光盘中的所有文件及目录拷贝到该文件夹中。", 32, 59, 251,
           15, kStatic},
          {-1, "Static",
           "步骤3：按下面的“选择目录”按钮，选择刚才新建文件夹下存放ttf文件的目录，通常ttf文件放"
           "在fonts目录下。",
           32, 78, 251, 16, kStatic},
          {-1, "Static",
           "步骤4：按确定按钮开始升级，升级成功之后请运行新建文件夹下的setup.exe开始安装。", 31,
           114, 252, 16, kStatic},
          {1008, "Static", "", 113, 99, 161, 12, kStatic},
          {-1, "Static", "如有疑问请打电话010-12345678联系。", 31, 137, 224, 11, kStatic},
      });
}

TEST(RefitResources, AboutBoxTemplate) {
  const DialogTemplate* dialog = refit::platform::res::FindDialogTemplate(100);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->caption, Ansi("关于 name"));
  EXPECT_EQ(dialog->style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
  EXPECT_EQ((std::vector<short>{dialog->x, dialog->y, dialog->cx, dialog->cy}),
            (std::vector<short>{0, 0, 235, 55}));
  EXPECT_EQ(dialog->point_size, 9);
  EXPECT_EQ(dialog->typeface, Ansi("宋体"));
  // The first row expects an empty text because that control names its icon by number, which is
  // checked separately below. The button is the default one here, unlike those of the main dialog.
  ExpectControls(
      *dialog,
      {
          {-1, "Static", "", 11, 17, 20, 20, kChild | SS_ICON},
          {-1, "Static", "name 1.0 版", 40, 10, 119, 8, kChild | WS_GROUP | SS_LEFT | SS_NOPREFIX},
          {-1, "Static", "版权所有 (C) 2003", 40, 25, 119, 8, kChild | WS_GROUP},
          {1, "Button", "确定", 178, 7, 50, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
      });
  // A control's title in a template is either a string or a resource number. The optional must
  // hold a value before it is read; 128 is the icon that StringIconAndVersion looks up.
  ASSERT_TRUE(dialog->items[0].text_ordinal.has_value());
  EXPECT_EQ(*dialog->items[0].text_ordinal, 128);
}

TEST(RefitResources, FolderPickerTemplate) {
  const DialogTemplate* dialog = refit::platform::res::FindDialogTemplate(132);
  ASSERT_NE(dialog, nullptr);
  // This template uses the older, non-extended form, so the test covers the other layout that a
  // DialogTemplate can come from.
  EXPECT_FALSE(dialog->extended);
  EXPECT_EQ(dialog->language, refit::platform::res::kLanguageChinesePrc);
  EXPECT_EQ(dialog->caption, Ansi("请选择安装路径"));
  EXPECT_EQ(dialog->style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
  EXPECT_EQ(dialog->ex_style, 0u);
  EXPECT_EQ((std::vector<short>{dialog->x, dialog->y, dialog->cx, dialog->cy}),
            (std::vector<short>{0, 0, 174, 170}));
  EXPECT_EQ(dialog->point_size, 10);
  EXPECT_EQ(dialog->typeface, Ansi("宋体"));
  constexpr DWORD kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;
  // Ids are local to a dialog: 1003 is the tree here but the progress bar in dialog 102, and 1005
  // and 1006 are buttons here but radio buttons there. 确定 has id 1006, not IDOK. The combo box
  // height includes its dropped list, which is why 126 + 59 = 185 may exceed the dialog's height
  // of 170.
  ExpectControls(*dialog, {
                              {1003, "SysTreeView32", "Tree1", 14, 23, 145, 94,
                               kChild | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                   TVS_LINESATROOT | TVS_SHOWSELALWAYS},
                              {1006, "Button", "确定", 21, 151, 41, 12, kPush},
                              {1005, "Button", "取消", 106, 150, 47, 13, kPush},
                              {-1, "Static", "路径:", 10, 7, 24, 10, kChild | WS_GROUP | SS_LEFT},
                              {1007, "Static", "", 35, 7, 125, 10, kChild | WS_GROUP | SS_LEFT},
                              {1009, "ComboBoxEx32", "", 14, 126, 145, 59,
                               kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT},
                          });
}

TEST(RefitResources, StringIconAndVersion) {
  const std::string* about = refit::platform::res::FindString(101);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(*about, Ansi("关于 name(&A)..."));

  const refit::platform::res::IconResource* icon = refit::platform::res::FindIcon(128);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->height, 32);
  // Four bits per pixel means a 16-colour icon.
  EXPECT_EQ(icon->bit_count, 4);

  const refit::platform::res::VersionInfo* version = refit::platform::res::GetVersionInfo();
  ASSERT_NE(version, nullptr);
  // Each half holds two 16-bit numbers, high word first: 0x00010001 is 1 and 1, and the low half
  // adds 0 and 0, giving 1.1.0.0. This has to stay in step with the "1.1" strings checked below.
  EXPECT_EQ(version->file_version_ms, 0x00010001u);
  EXPECT_EQ(version->file_version_ls, 0u);
  EXPECT_EQ(version->product_version_ms, 0x00010001u);
  EXPECT_EQ(version->product_version_ls, 0u);
  // Exactly one table is required, which also makes reading element 0 below valid.
  ASSERT_EQ(version->string_tables.size(), 1u);
  EXPECT_EQ(version->string_tables[0].language, 0x0804);
  // Naming the type in each entry lets the loop's braced list deduce a single element type.
  struct Value {
    const char* key;
    const char* text;
  };
  for (const Value& v :
       {Value{"FileDescription", "雁丘win2000+sp4升级程序"},
        Value{"ProductName", "雁丘win2000+sp4升级程序"}, Value{"FileVersion", "1.1"},
        Value{"ProductVersion", "1.1"}, Value{"InternalName", "ttfrefit"},
        Value{"OriginalFilename", "ttfrefit.EXE"}}) {
    const refit::platform::res::VersionString* found = version->FindString(v.key);
    // A missing key ends the test at once because the pointer is read next; a wrong value is only
    // recorded and the loop continues.
    ASSERT_NE(found, nullptr) << v.key;
    EXPECT_EQ(found->value, Ansi(v.text)) << v.key;
  }
  // Only the presence of these two entries is required, so their wording can change without
  // failing the test.
  EXPECT_NE(version->FindString("CompanyName"), nullptr);
  EXPECT_NE(version->FindString("LegalCopyright"), nullptr);
}

}  // namespace
