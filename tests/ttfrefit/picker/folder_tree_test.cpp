// CFolderTree on stand-in disks: the top item, the drill-down (expanding deletes siblings,
// collapsing and expanding again rereads the disk), placeholders, the order of the names,
// SelectPath, the double click, and the failures.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "folder_tree.h"
#include "standin_system.h"
#include "tests/ttfrefit/picker/picker_host.h"
#include "win32_shell.h"

namespace refit::test {
namespace {

using standin::DriveType;
using standin::RootBuilder;

// A root with drive C: (and D: when asked) holding the given folders and files ("C:/a/b").
struct Disk {
  RootBuilder root;
  explicit Disk(std::initializer_list<const char*> folders,
                std::initializer_list<const char*> files = {}, bool with_d = false) {
    root.AddDrive('C');
    if (with_d) root.AddDrive('D');
    for (const char* f : folders) root.AddFolder(f);
    for (const char* f : files) root.AddFile(f, "x");
    root.Activate();
  }
  // The host path of a stand-in path of drive C: ("C:/a").
  std::string Host(const std::string& path) const {
    return root.root() + "/drives/C/" + path.substr(3);
  }
};

std::vector<std::string> Children(CTreeCtrl& tree, HTREEITEM parent) {
  std::vector<std::string> texts;
  for (HTREEITEM h = tree.GetChildItem(parent); h; h = tree.GetNextSiblingItem(h)) {
    texts.push_back(Utf8(tree.GetItemText(h)));
  }
  return texts;
}

HTREEITEM Child(CTreeCtrl& tree, HTREEITEM parent, const std::string& utf8_text) {
  for (HTREEITEM h = tree.GetChildItem(parent); h; h = tree.GetNextSiblingItem(h)) {
    if (Utf8(tree.GetItemText(h)) == utf8_text) return h;
  }
  return nullptr;
}

bool ShowsOpenImage(CTreeCtrl& tree, HTREEITEM item) {
  int image = -1;
  int selected = -2;
  tree.GetItemImage(item, image, selected);
  return image == selected;
}

std::string SelectedPath(CFolderTree& tree) {
  return Utf8(tree.GetItemPath(tree.GetSelectedItem()));
}

using Strings = std::vector<std::string>;

// The picker's way to show a drive: record it, populate without a root, select it.
void ShowDrive(CFolderTree& tree, const char* drive) {
  tree.SelectPath(drive);
  ASSERT_TRUE(tree.Populate(nullptr, FALSE));
  ASSERT_TRUE(tree.SelectPath(drive));
}

TEST(FolderTree, PopulateShowsTheRecordedPathAsTheTopItem) {
  Disk disk({"C:/Windows", "C:/Fonts"});
  CFolderTree tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    // The tree is empty: the call fails but records the drive.
    EXPECT_FALSE(tree.SelectPath("c:\\"));
    EXPECT_EQ(tree.m_strLastPath, "c:\\");
    ASSERT_TRUE(tree.Populate(nullptr, FALSE));
    const HTREEITEM top = tree.GetRootItem();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(tree.GetNextSiblingItem(top), nullptr);
    EXPECT_EQ(Children(tree, TVI_ROOT), Strings{"c:"});
    EXPECT_EQ(Children(tree, top), Strings{""});  // a placeholder: the drive has folders
    EXPECT_EQ(tree.m_strRoot, "");
    EXPECT_EQ(Utf8(tree.GetItemPath(top)), "c:");
    EXPECT_EQ(Utf8(tree.GetItemPath(nullptr)), "");

    host.notes.clear();
    ASSERT_TRUE(tree.SelectPath("c:\\"));
    EXPECT_TRUE(tree.GetItemState(top, TVIS_EXPANDED));
    EXPECT_EQ(Children(tree, top), (Strings{"Fonts", "Windows"}));
    EXPECT_EQ(Utf8(tree.GetItemPath(Child(tree, top, "Fonts"))), "c:\\Fonts");
    EXPECT_EQ(tree.GetSelectedItem(), top);
    // The selection reached the parent, with the item.
    ASSERT_FALSE(host.notes.empty());
    EXPECT_EQ(host.notes.back().code, TVN_SELCHANGED);
    EXPECT_EQ(host.notes.back().new_item, top);
  };
  RunHost(host);
}

// Expanding a folder removes its siblings; collapsing the parent and expanding it again
// reads the parent from disk anew, so a folder made in the meantime shows too.
TEST(FolderTree, ExpandingDeletesSiblingsAndExpandingAgainRereadsTheDisk) {
  Disk disk({"C:/Fonts/ttf", "C:/Windows/System", "C:/Temp"});
  CFolderTree tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] { ShowDrive(tree, "c:\\"); };
  host.script_follows = true;
  const auto top = [&] { return tree.GetRootItem(); };
  host.probes = {
      [&] {
        EXPECT_EQ(Children(tree, top()), Strings{"Fonts"});
        const HTREEITEM fonts = Child(tree, top(), "Fonts");
        EXPECT_EQ(Children(tree, fonts), Strings{"ttf"});
        EXPECT_TRUE(ShowsOpenImage(tree, fonts));
      },
      [&] {
        // Collapsed: one placeholder and the open image stay.
        const HTREEITEM fonts = Child(tree, top(), "Fonts");
        EXPECT_EQ(Children(tree, fonts), Strings{""});
        EXPECT_TRUE(ShowsOpenImage(tree, fonts));
        std::filesystem::create_directories(disk.Host("C:/New"));
      },
      [&] { EXPECT_EQ(Children(tree, top()), Strings{""}); },
      [&] {
        EXPECT_EQ(Children(tree, top()), (Strings{"Fonts", "New", "Temp", "Windows"}));
        EXPECT_FALSE(ShowsOpenImage(tree, Child(tree, top(), "Fonts")));
      },
  };
  RunHost(host,
          "expand 1003 c:\\Fonts\nprobe 0\n"
          "collapse 1003 c:\\Fonts\nprobe 1\n"
          "collapse 1003 c:\nprobe 2\n"
          "expand 1003 c:\nprobe 3\n"
          "key escape\n");
}

struct PlaceholderCase {
  const char* label;
  std::vector<const char*> folders;  // below C:/x
  std::vector<const char*> files;
  BOOL show_files;
  bool placeholder;
  std::vector<std::pair<const char*, const char*>> links = {};  // name in C:/x, target
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const PlaceholderCase& c, std::ostream* out) {
  *out << c.label;
}

class FolderTreePlaceholder : public ::testing::TestWithParam<PlaceholderCase> {};

// A folder gets a placeholder child (and so an expand button) exactly when it holds something
// the tree would list: a subfolder (hidden ones too) or, in show-files mode, a file that is
// not hidden.
TEST_P(FolderTreePlaceholder, MarksFoldersThatHoldSomethingToList) {
  const PlaceholderCase& c = GetParam();
  RootBuilder root;
  root.AddDrive('C');
  root.AddFolder("C:/x");
  for (const char* f : c.folders) root.AddFolder(std::string("C:/x/") + f);
  for (const char* f : c.files) root.AddFile(std::string("C:/x/") + f, "x");
  root.AddFolder("C:/elsewhere/folder");
  root.AddFile("C:/elsewhere/file.ttf", "x");
  for (const auto& [name, target] : c.links) {
    std::filesystem::create_symlink(target, root.root() + "/drives/C/x/" + name);
  }
  root.Activate();
  CFolderTree tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    ASSERT_TRUE(tree.Populate("C:\\", c.show_files));
    const HTREEITEM top = tree.GetRootItem();
    EXPECT_EQ(Utf8(tree.GetItemText(top)), "C:");
    const HTREEITEM x = Child(tree, top, "x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(Children(tree, x), c.placeholder ? Strings{""} : Strings{});
  };
  RunHost(host);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, FolderTreePlaceholder,
    ::testing::Values(
        PlaceholderCase{"subfolder", {"sub"}, {}, FALSE, true},
        PlaceholderCase{"hidden_subfolder", {".sub"}, {}, FALSE, true},
        PlaceholderCase{"only_files", {}, {"a.ttf"}, FALSE, false},
        PlaceholderCase{"empty", {}, {}, FALSE, false},
        PlaceholderCase{"files_listed", {}, {"a.ttf"}, TRUE, true},
        PlaceholderCase{"hidden_file_listed", {}, {".a.ttf"}, TRUE, false},
        PlaceholderCase{"link_to_a_folder", {}, {}, FALSE, true, {{"l", "../elsewhere/folder"}}},
        PlaceholderCase{"link_to_a_file", {}, {}, FALSE, false, {{"l", "../elsewhere/file.ttf"}}},
        PlaceholderCase{"link_to_nothing", {}, {}, FALSE, false, {{"l", "none"}}},
        PlaceholderCase{
            "subfolder_among_files", {"sub"}, {"a.ttf", "b.ttf", "c.ttf"}, FALSE, true}),
    [](const auto& info) { return std::string(info.param.label); });

// The shell's attributes, which the tree asks for its placeholders: SFGAO_HASSUBFOLDER exactly
// when the folder (or drive root) holds a folder; SHGFI_ATTR_SPECIFIED keeps only what was
// asked; with SHGFI_USEFILEATTRIBUTES nothing on disk is known, so no subfolder either.
TEST(FolderTreeShell, AttributesSayWhetherAFolderHoldsAFolder) {
  RootBuilder root;
  root.AddDrive('C');
  root.AddDrive('A', DriveType::kRemovable, "", /*has_media=*/false);
  root.AddFolder("C:/full/sub");
  root.AddFolder("C:/empty");
  root.AddFile("C:/full/a.ttf", "x");
  root.Activate();
  constexpr DWORD kFolder = SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_FILESYSTEM;
  constexpr DWORD kAll = ~DWORD{0};
  const struct {
    const char* path;
    UINT flags;
    DWORD asked;  // dwAttributes going in
    DWORD_PTR result;
    DWORD attributes;
  } cases[] = {
      {"C:\\full", 0, kAll, 1, kFolder | SFGAO_HASSUBFOLDER},
      {"c:\\FULL\\", 0, kAll, 1, kFolder | SFGAO_HASSUBFOLDER},
      {"C:\\empty", 0, kAll, 1, kFolder},
      {"C:\\", 0, kAll, 1, kFolder | SFGAO_HASSUBFOLDER},
      {"C:\\full\\a.ttf", 0, kAll, 1, SFGAO_FILESYSTEM},
      {"A:\\", 0, kAll, 1, kFolder},  // a drive without media: nothing inside is known
      {"C:\\full", SHGFI_ATTR_SPECIFIED, SFGAO_HASSUBFOLDER, 1, SFGAO_HASSUBFOLDER},
      {"C:\\empty", SHGFI_ATTR_SPECIFIED, SFGAO_HASSUBFOLDER, 1, 0},
      {"C:\\full", SHGFI_ATTR_SPECIFIED, SFGAO_FOLDER, 1, SFGAO_FOLDER},
      {"C:\\full\\a.ttf", SHGFI_ATTR_SPECIFIED, SFGAO_HASSUBFOLDER, 1, 0},
      {"C:\\full", SHGFI_ATTR_SPECIFIED | SHGFI_USEFILEATTRIBUTES, SFGAO_HASSUBFOLDER, 1, 0},
      {"C:\\full", SHGFI_ATTR_SPECIFIED | SHGFI_ICON | SHGFI_SMALLICON, SFGAO_HASSUBFOLDER, 1,
       SFGAO_HASSUBFOLDER},
      {"C:\\missing", 0, kAll, 0, 0xDEAD},
      {"C:\\missing", SHGFI_ATTR_SPECIFIED, SFGAO_HASSUBFOLDER, 0, 0xDEAD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " flags " + std::to_string(c.flags));
    SHFILEINFO sfi{};
    sfi.dwAttributes = c.asked;
    if (c.result == 0) sfi.dwAttributes = 0xDEAD;
    const DWORD_PTR result = SHGetFileInfoA(c.path, FILE_ATTRIBUTE_DIRECTORY, &sfi, sizeof sfi,
                                            SHGFI_ATTRIBUTES | c.flags);
    EXPECT_EQ(result != 0, c.result != 0);
    EXPECT_EQ(sfi.dwAttributes, c.attributes);
    if (sfi.hIcon != nullptr) DestroyIcon(sfi.hIcon);
  }
}

// Folders in case-insensitive order, hidden ones included, files after all folders; a top
// item for a root folder is its whole path, with its children in place and not expanded.
TEST(FolderTree, PopulateWithARootListsFoldersInOrderThenFiles) {
  Disk disk({"C:/fonts/ABD", "C:/fonts/abc/x", "C:/fonts/Abb", "C:/fonts/.hidden"},
            {"C:/fonts/b.ttf", "C:/fonts/A.TXT", "C:/fonts/.h.ttf"});
  CFolderTree tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    ASSERT_TRUE(tree.Populate("c:\\fonts", TRUE));
    EXPECT_EQ(tree.m_strRoot, "c:\\fonts\\");
    const HTREEITEM top = tree.GetRootItem();
    EXPECT_EQ(Utf8(tree.GetItemText(top)), "c:\\fonts");
    EXPECT_EQ(tree.GetItemState(top, TVIS_EXPANDED), 0u);
    EXPECT_EQ(Children(tree, top),
              (Strings{".hidden", "Abb", "abc", "ABD", ".h.ttf", "A.TXT", "b.ttf"}));
    EXPECT_EQ(Utf8(tree.GetItemPath(Child(tree, top, "abc"))), "c:\\fonts\\abc");
    // Only the folder with something in it can be expanded.
    EXPECT_EQ(Children(tree, Child(tree, top, "abc")), Strings{""});
    EXPECT_EQ(Children(tree, Child(tree, top, "ABD")), Strings{});
  };
  RunHost(host);
}

struct SelectCase {
  const char* label;
  const char* path;  // UTF-8
  bool found;
  const char* selected;  // the selected item's path afterwards, UTF-8
  Strings top_children;  // the children of c: afterwards
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const SelectCase& c, std::ostream* out) {
  *out << c.label;
}

class FolderTreeSelectPath : public ::testing::TestWithParam<SelectCase> {};

TEST_P(FolderTreeSelectPath, ExpandsTheComponentsAndSelectsTheLast) {
  const SelectCase& c = GetParam();
  // 字體 is spelt D7 D6 F3 77 in the code page: its last byte is a lower-case ASCII letter.
  Disk disk({"C:/Fonts/Sub", "C:/Windows", "C:/Empty", "C:/字體/里"}, {}, true);
  CFolderTree tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    tree.SelectPath("c:\\");
    ASSERT_TRUE(tree.Populate(nullptr, FALSE));
    const std::string path = Ansi(c.path);
    EXPECT_EQ(tree.SelectPath(path.c_str()), c.found ? TRUE : FALSE);
    EXPECT_EQ(tree.m_strLastPath, path.c_str());
    EXPECT_EQ(SelectedPath(tree), c.selected);
    EXPECT_EQ(Children(tree, tree.GetRootItem()), c.top_children);
  };
  RunHost(host);
}

const Strings kAllOfC = {"Empty", "Fonts", "Windows", "字體"};

INSTANTIATE_TEST_SUITE_P(
    Paths, FolderTreeSelectPath,
    ::testing::Values(
        SelectCase{"folder", "c:\\Fonts", true, "c:\\Fonts", {"Fonts"}},
        SelectCase{"trailing_backslash", "c:\\Fonts\\", true, "c:\\Fonts", {"Fonts"}},
        SelectCase{"other_letter_case", "C:\\FONTS", true, "c:\\Fonts", {"Fonts"}},
        SelectCase{"two_levels", "c:\\fonts\\sub", true, "c:\\Fonts\\Sub", {"Fonts"}},
        SelectCase{"drive_root", "c:\\", true, "c:", kAllOfC},
        SelectCase{"drive_root_without_backslash", "C:", true, "c:", kAllOfC},
        // A folder without subfolders cannot be expanded: its siblings stay.
        SelectCase{"folder_without_subfolders", "c:\\Empty", true, "c:\\Empty", kAllOfC},
        SelectCase{"double_byte_name", "c:\\字體\\里", true, "c:\\字體\\里", {"字體"}},
        SelectCase{"missing_folder", "c:\\Missing", false, "", {""}},
        SelectCase{"other_drive", "d:\\", false, "", {""}}),
    [](const auto& info) { return std::string(info.param.label); });

// A path of another drive fails but is recorded: the next Populate shows it as the top item.
// A top item recorded without its backslash ("c:") is the drive's root for the placeholder too,
// as the search "c:\*.*" would see it, whatever the current directory on that drive.
TEST(FolderTree, TopItemWithoutBackslashIsTheDriveRoot) {
  Disk disk({"C:/empty"});
  CFolderTree tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\empty"));
    tree.SelectPath("c:");
    ASSERT_TRUE(tree.Populate(nullptr, FALSE));
    const HTREEITEM top = tree.GetRootItem();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Utf8(tree.GetItemText(top)), "c:");
    EXPECT_EQ(Children(tree, top), Strings{""});
    SetCurrentDirectoryA("C:\\");
  };
  RunHost(host);
}

TEST(FolderTree, PathOfAnotherDriveBecomesTheTopItem) {
  Disk disk({"C:/Fonts"}, {}, true);
  std::filesystem::create_directories(disk.root.root() + "/drives/D/cd/fonts");
  CFolderTree tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    ShowDrive(tree, "c:\\");
    EXPECT_FALSE(tree.SelectPath("d:\\cd\\"));
    EXPECT_EQ(tree.m_strLastPath, "d:\\cd\\");
    EXPECT_EQ(Children(tree, TVI_ROOT), Strings{"c:"});
    ASSERT_TRUE(tree.Populate(nullptr, FALSE));
    EXPECT_EQ(Children(tree, TVI_ROOT), Strings{"d:\\cd"});
    EXPECT_EQ(Children(tree, tree.GetRootItem()), Strings{""});
  };
  RunHost(host);
}

// A folder that vanished after it was listed: expanding it lists nothing but still deletes
// its siblings, and a path through it is not found.
TEST(FolderTree, FolderDeletedOnDisk) {
  Disk disk({"C:/Fonts/Sub", "C:/Windows"});
  CFolderTree tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    ShowDrive(tree, "c:\\");
    std::filesystem::remove_all(disk.Host("C:/Fonts"));
  };
  host.script_follows = true;
  host.probes = {[&] {
    const HTREEITEM top = tree.GetRootItem();
    EXPECT_EQ(Children(tree, top), Strings{"Fonts"});
    EXPECT_EQ(Children(tree, Child(tree, top, "Fonts")), Strings{});
    EXPECT_FALSE(tree.SelectPath("c:\\Fonts\\Sub"));
    EXPECT_EQ(SelectedPath(tree), "c:");
  }};
  RunHost(host, "expand 1003 c:\\Fonts\nprobe 0\nkey escape\n");
}

struct DblClkCase {
  const char* label;
  const char* item;
  Strings children;  // of the double-clicked item afterwards
  bool expanded;
};

// The case's name in test names and messages, instead of its bytes.
void PrintTo(const DblClkCase& c, std::ostream* out) {
  *out << c.label;
}

class FolderTreeDblClk : public ::testing::TestWithParam<DblClkCase> {};

// The double click deletes the item's siblings and gives it its open image; then the tree view
// toggles it, which reads a folder with subfolders and leaves one without them as it is.
TEST_P(FolderTreeDblClk, DeletesSiblingsShowsTheOpenImageAndToggles) {
  const DblClkCase& c = GetParam();
  Disk disk({"C:/Fonts/Sub", "C:/Windows", "C:/Temp"});
  CFolderTree tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] { ShowDrive(tree, "c:\\"); };
  host.script_follows = true;
  host.probes = {[&] {
    const HTREEITEM top = tree.GetRootItem();
    EXPECT_EQ(Children(tree, top), Strings{c.item});
    const HTREEITEM item = Child(tree, top, c.item);
    EXPECT_EQ(tree.GetSelectedItem(), item);
    EXPECT_TRUE(ShowsOpenImage(tree, item));
    EXPECT_EQ(tree.GetItemState(item, TVIS_EXPANDED) != 0, c.expanded);
    EXPECT_EQ(Children(tree, item), c.children);
    // The tree kept the double click to itself.
    EXPECT_TRUE(host.Codes({static_cast<UINT>(NM_DBLCLK)}).size() == 1);
  }};
  RunHost(host, std::string("dblclick 1003 c:\\") + c.item + "\nprobe 0\nkey escape\n");
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderTreeDblClk,
                         ::testing::Values(DblClkCase{"with_subfolders", "Fonts", {"Sub"}, true},
                                           DblClkCase{"without_subfolders", "Windows", {}, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// Without drive C: the shell gives no system image list: Populate fails and the tree stays
// empty. A top item the shell cannot answer for is left out.
TEST(FolderTree, ShellFailuresLeaveTheTreeEmpty) {
  RootBuilder root;
  root.AddDrive('D');
  root.AddFolder("D:/x");
  root.Activate();
  CFolderTree tree;
  CPickerHost host;
  host.tree = &tree;
  host.body = [&] {
    tree.SelectPath("d:\\");
    EXPECT_FALSE(tree.Populate(nullptr, FALSE));
    EXPECT_EQ(tree.m_strError, "Cannot retrieve the Handle of SystemImageList!");
    EXPECT_EQ(tree.GetCount(), 0u);
  };
  RunHost(host);

  Disk disk({"C:/x"});
  CFolderTree second;
  CPickerHost host2;
  host2.tree = &second;
  host2.body = [&] {
    second.SelectPath("c:\\missing");
    EXPECT_TRUE(second.Populate(nullptr, FALSE));
    EXPECT_EQ(second.m_strError, "Error Gettting SystemFileInfo!");
    EXPECT_EQ(second.GetCount(), 0u);
  };
  RunHost(host2);
}

}  // namespace
}  // namespace refit::test
