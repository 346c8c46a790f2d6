// CDriveCombo over stand-in drive maps: which drives it lists (never the first the system names,
// never a CD-ROM drive), with the shell's names, icons and the drive root strings as item data;
// filling once; the two reads of the drive list that disagree; the shared system image list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drive_combo.h"
#include "standin_system.h"
#include "tests/ttfrefit/picker/picker_host.h"
#include "win32_shell.h"

namespace refit::test {
namespace {

using standin::DriveType;
using standin::RootBuilder;

struct Drive {
  char letter;
  DriveType type;
  bool media;
  const char* label;  // UTF-8
};

struct DriveCase {
  const char* label;
  std::vector<Drive> drives;
  std::vector<std::string> entries;  // display names, UTF-8
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const DriveCase& c, std::ostream* out) {
  *out << c.label;
}

class DriveComboFill : public ::testing::TestWithParam<DriveCase> {};

TEST_P(DriveComboFill, ListsTheDrivesAfterTheFirstButNoCdrom) {
  const DriveCase& c = GetParam();
  RootBuilder root;
  for (const Drive& d : c.drives) root.AddDrive(d.letter, d.type, "", d.media, d.label);
  root.Activate();
  CDriveCombo combo;
  CPickerHost host;
  host.combo = &combo;
  host.body = [&] {
    EXPECT_EQ(combo.FillDrives(false), static_cast<int>(c.entries.size()));
    ASSERT_EQ(combo.GetCount(), static_cast<int>(c.entries.size()));
    const char* begin = combo.m_pszDrives;
    for (int i = 0; i < combo.GetCount(); ++i) {
      SCOPED_TRACE(i);
      CString text;
      combo.GetLBText(i, text);
      EXPECT_EQ(Utf8(text), c.entries[static_cast<std::size_t>(i)]);
      // The item data points at the drive's root string inside the kept buffer.
      const auto* root_string = reinterpret_cast<const char*>(combo.GetItemData(i));
      ASSERT_NE(root_string, nullptr);
      EXPECT_GT(root_string, begin);
      const std::size_t colon = c.entries[static_cast<std::size_t>(i)].find(':');
      const std::string expected =
          c.entries[static_cast<std::size_t>(i)].substr(colon - 1, 2) + "\\";
      EXPECT_STREQ(root_string, expected.c_str());
      COMBOBOXEXITEM item{};
      item.mask = CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
      item.iItem = i;
      ASSERT_TRUE(combo.GetItem(&item));
      EXPECT_EQ(item.iImage, item.iSelectedImage);
    }
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    // The control shows the shell's small icons, drawn transparently.
    SHFILEINFO sfi{};
    const auto system = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("x.txt", FILE_ATTRIBUTE_NORMAL, &sfi, sizeof sfi,
                       SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
    ASSERT_NE(system, nullptr);
    ASSERT_NE(combo.GetImageList(), nullptr);
    EXPECT_EQ(combo.GetImageList()->GetSafeHandle(), system);
    EXPECT_EQ(ImageList_GetBkColor(combo.GetImageList()->GetSafeHandle()), CLR_NONE);

    // Filled once: a second call does nothing.
    EXPECT_EQ(combo.FillDrives(false), -1);
    EXPECT_EQ(combo.GetCount(), static_cast<int>(c.entries.size()));
  };
  RunHost(host);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, DriveComboFill,
    ::testing::Values(
        DriveCase{"floppy_disk_and_cdrom",
                  {{'A', DriveType::kRemovable, false, ""},
                   {'C', DriveType::kFixed, true, ""},
                   {'D', DriveType::kCdrom, true, ""}},
                  {"本地磁盘 (C:)"}},
        DriveCase{"no_floppy",
                  {{'C', DriveType::kFixed, true, ""},
                   {'D', DriveType::kFixed, true, "数据"},
                   {'E', DriveType::kRemovable, false, ""}},
                  {"数据 (D:)", "可移动磁盘 (E:)"}},
        DriveCase{"cdrom_among_others",
                  {{'C', DriveType::kFixed, true, ""},
                   {'D', DriveType::kCdrom, false, ""},
                   {'E', DriveType::kFixed, true, ""}},
                  {"本地磁盘 (E:)"}},
        DriveCase{"one_drive", {{'C', DriveType::kFixed, true, ""}}, {}},
        // No drive at all: the list is just its end; the walk stops in the zeroed buffer.
        DriveCase{"no_drive", {{'C', DriveType::kAbsent, true, ""}}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// When a drive appears between the two reads of the drive list, nothing is listed and the
// control gets no image list; the buffer stays and a later call does nothing.
TEST(DriveCombo, DrivesChangingBetweenTheTwoReadsGiveMinusTwo) {
  RootBuilder before;
  before.AddDrive('A', DriveType::kRemovable, "", false);
  before.AddDrive('C');
  RootBuilder after;
  after.AddDrive('A', DriveType::kRemovable, "", false);
  after.AddDrive('C');
  after.AddDrive('D');
  after.Activate();  // writes its settings
  before.Activate();
  int reads = 0;
  standin::SetCallObserver([&](std::string_view call, std::string_view) {
    if (call == "GetLogicalDriveStringsA" && ++reads == 2) standin::SetRoot(after.root());
  });
  CDriveCombo combo;
  CPickerHost host;
  host.combo = &combo;
  host.body = [&] {
    EXPECT_EQ(combo.FillDrives(false), -2);
    standin::SetCallObserver(nullptr);
    EXPECT_EQ(reads, 2);
    EXPECT_NE(combo.m_pszDrives, nullptr);
    EXPECT_EQ(combo.m_pImageList, nullptr);
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.GetImageList(), nullptr);
    EXPECT_EQ(combo.FillDrives(false), -1);
  };
  RunHost(host);
  standin::SetCallObserver(nullptr);
}

// The system image list belongs to the process: the combo box lets go of it when it is
// destroyed, so every other holder keeps its icons. A wrapper that does not let go destroys it.
TEST(DriveCombo, DestroyingTheControlKeepsTheSystemImageList) {
  RootBuilder root;
  root.AddDrive('A', DriveType::kRemovable, "", false);
  root.AddDrive('C');
  root.AddDrive('D');
  root.Activate();
  HIMAGELIST system = nullptr;
  {
    CDriveCombo combo;
    CPickerHost host;
    host.combo = &combo;
    host.body = [&] {
      ASSERT_EQ(combo.FillDrives(false), 2);
      system = combo.GetImageList()->GetSafeHandle();
    };
    RunHost(host);
  }
  ASSERT_NE(system, nullptr);
  EXPECT_GT(ImageList_GetImageCount(system), 0);
  SHFILEINFO sfi{};
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(
                SHGetFileInfoA("C:\\", 0, &sfi, sizeof sfi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON)),
            system);
  {
    CImageList keeper;
    keeper.Attach(system);
  }
  EXPECT_EQ(ImageList_GetImageCount(system), 0);
}

}  // namespace
}  // namespace refit::test
