// The resources of name as the program finds them: dialog templates 102 and 100 with every
// control, string 101, icon 128 and the version block.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "resource_table.h"
#include "standin_system.h"
#include "win32_styles.h"

namespace {

namespace res = refit::platform::res;
using refit::standin::AnsiToUtf8;

// One control as a template should hold it. Rows are compared with the dialog's items by position,
// so their order in a list matters as much as their values.
struct ExpectedItem {
  // Not unique: static controls share -1, which is why rows are matched by index and not looked up
  // by id.
  int id;
  const char* class_name;
  const char* text;  // UTF-8; nullptr: any text but an empty one
  short x, y, cx, cy;
  // Compared as a whole word, so an extra bit fails the check just as a missing one does.
  DWORD style;
};

// Checks the item count, then each field of each control. The extended style has no column in the
// table because it must be 0 for every control.
void ExpectItems(const res::DialogTemplate& dialog, const std::vector<ExpectedItem>& expected) {
  // The loop indexes both lists by the same i, so unequal sizes have to stop here. ASSERT_EQ
  // returns from this helper only; the calling test carries on after it.
  ASSERT_EQ(dialog.items.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const res::DialogItem& item = dialog.items[i];
    const ExpectedItem& want = expected[i];
    // Names the control in any failure below. The position counts from 1 and is needed beside the
    // id, since several controls can have id -1.
    SCOPED_TRACE("control #" + std::to_string(i + 1) + " (id " + std::to_string(want.id) + ")");
    EXPECT_EQ(item.id, want.id);
    EXPECT_EQ(item.class_name, want.class_name);
    if (want.text != nullptr) {
      EXPECT_EQ(AnsiToUtf8(item.text), want.text);
    } else {
      EXPECT_FALSE(item.text.empty());
    }
    EXPECT_EQ(item.x, want.x);
    EXPECT_EQ(item.y, want.y);
    EXPECT_EQ(item.cx, want.cx);
    EXPECT_EQ(item.cy, want.cy);
    EXPECT_EQ(item.style, want.style) << std::hex << item.style;
    EXPECT_EQ(item.ex_style, 0u);
  }
}

TEST(PickResources, MainDialogTemplate102) {
  const res::DialogTemplate* dialog = res::FindDialogTemplate(102, res::kLanguageChinesePrc);
  ASSERT_NE(dialog, nullptr);
  // The language was already given to the lookup; checking it on the result shows that the
  // template found is really the one for that language.
  EXPECT_EQ(dialog->language, res::kLanguageChinesePrc);
  EXPECT_TRUE(dialog->extended);
  EXPECT_EQ(AnsiToUtf8(dialog->caption), "雁丘2003 PC Truetype升级");
  EXPECT_EQ(dialog->x, 0);
  EXPECT_EQ(dialog->y, 0);
  EXPECT_EQ(dialog->cx, 290);
  EXPECT_EQ(dialog->cy, 157);
  // std::hex affects only the added failure message, where the actual style can be compared with
  // the literal digit by digit.
  EXPECT_EQ(dialog->style, 0x90C800C0u) << std::hex << dialog->style;
  EXPECT_EQ(dialog->ex_style, 0x00040000u) << std::hex << dialog->ex_style;
  EXPECT_EQ(dialog->point_size, 9);
  EXPECT_EQ(AnsiToUtf8(dialog->typeface), "宋体");
  EXPECT_EQ(dialog->weight, 0);
  EXPECT_FALSE(dialog->italic);
  EXPECT_EQ(dialog->charset, 1);
  EXPECT_TRUE(dialog->menu.empty());
  EXPECT_TRUE(dialog->window_class.empty());
  ExpectItems(
      *dialog,
      {
          {1, "Button", "确定", 72, 136, 50, 14, 0x58010001},
          {2, "Button", "取消", 185, 136, 50, 14, 0x50010000},
          {-1, "Static", "请先确认您准备升级的TTF文件不是只读文件。", 7, 7, 187, 11, 0x50020000},
          {1000, "Button", "浏览", 213, 14, 65, 19, 0x50010000},
          {1002, "ListBox", "", 7, 35, 276, 75, 0x50B14103},
          {-1, "Static", "然后请按浏览选择准备升级的字库文件。", 7, 19, 188, 11, 0x50020000},
          {1003, "msctls_progress32", "", 7, 117, 276, 11, 0x40800000},
      });
}

TEST(PickResources, AboutBoxTemplate100) {
  const res::DialogTemplate* dialog = res::FindDialogTemplate(100, res::kLanguageChinesePrc);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->language, res::kLanguageChinesePrc);
  EXPECT_FALSE(dialog->extended);
  EXPECT_EQ(AnsiToUtf8(dialog->caption), "关于 name");
  EXPECT_EQ(dialog->cx, 235);
  EXPECT_EQ(dialog->cy, 55);
  EXPECT_EQ(dialog->style, 0x80C800C0u) << std::hex << dialog->style;
  EXPECT_EQ(dialog->point_size, 9);
  EXPECT_EQ(AnsiToUtf8(dialog->typeface), "宋体");
  // Must be asserted in the test body: items[0] is read next, before ExpectItems makes its own
  // count check.
  ASSERT_EQ(dialog->items.size(), 4u);
  // The icon control refers to its picture by number, the same 128 that FindIcon is given below,
  // so its text is expected to be empty in the table.
  EXPECT_EQ(dialog->items[0].text_ordinal, std::optional<WORD>(128))
      << "the icon control shows 128";
  ExpectItems(*dialog, {
                           {-1, "Static", "", 11, 17, 20, 20, 0x50000003},
                           {-1, "Static", "name 1.0 版", 40, 10, 119, 8, 0x50020080},
                           {-1, "Static", nullptr, 40, 25, 119, 8, 0x50020000},  // rights
                           {1, "Button", "确定", 178, 7, 50, 14, 0x50030001},
                       });
}

TEST(PickResources, AboutItemStringIconAndVersionBlock) {
  // The result is a pointer, so a missing string (null) can be told from an empty one.
  const std::string* about = res::FindString(101, res::kLanguageChinesePrc);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(AnsiToUtf8(*about), "关于 name(&A)...");

  const res::IconResource* icon = res::FindIcon(128, res::kLanguageChinesePrc);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->height, 32);
  EXPECT_EQ(icon->bit_count, 4);
  // Four bits per pixel can address 2^4 = 16 colours, so the palette has one entry for each.
  EXPECT_EQ(icon->palette.size(), 16u);
  // A picture, not a blank: several colours and both opaque and transparent pixels.
  std::set<BYTE> colours(icon->pixels.begin(), icon->pixels.end());
  EXPECT_GE(colours.size(), 4u);
  std::set<BYTE> mask(icon->mask.begin(), icon->mask.end());
  // Exactly two distinct mask values means both kinds of pixel occur; a uniform mask would give 1.
  EXPECT_EQ(mask.size(), 2u);

  const res::VersionInfo* version = res::GetVersionInfo();
  ASSERT_NE(version, nullptr);
  // Each 32-bit half packs two 16-bit numbers: 0x00010000 gives 1, 0 and 0x00000001 gives 0, 1,
  // which together match the string "1, 0, 0, 1" checked below.
  EXPECT_EQ(version->file_version_ms, 0x00010000u);
  EXPECT_EQ(version->file_version_ls, 0x00000001u);
  EXPECT_EQ(version->product_version_ms, 0x00010000u);
  EXPECT_EQ(version->product_version_ls, 0x00000001u);
  ASSERT_EQ(version->string_tables.size(), 1u);
  // The key is language and code page as eight hex digits: 0804, then 04B0, which is 1200 in
  // decimal. The translation pair at the end of the test must agree with it.
  EXPECT_EQ(version->string_tables[0].block_key, "080404B0");
  struct Value {
    const char* key;
    const char* text;
  };
  for (const Value& v : {Value{"FileVersion", "1, 0, 0, 1"}, Value{"ProductVersion", "1, 0, 0, 1"},
                         Value{"InternalName", "name"}, Value{"OriginalFilename", "name.EXE"},
                         Value{"ProductName", "name 应用程序"},
                         Value{"FileDescription", "name Microsoft 基础类应用程序"}}) {
    const res::VersionString* s = version->FindString(v.key);
    // Ends the whole test at the first missing key, before s is dereferenced; the key in the
    // message tells which one.
    ASSERT_NE(s, nullptr) << v.key;
    EXPECT_EQ(AnsiToUtf8(s->value), v.text) << v.key;
  }
  const res::VersionString* rights = version->FindString("LegalCopyright");
  ASSERT_NE(rights, nullptr);
  EXPECT_FALSE(rights->value.empty());
  ASSERT_EQ(version->translations.size(), 1u);
  EXPECT_EQ(version->translations[0], (std::pair<WORD, WORD>{0x0804, 1200}));
}

}  // namespace
