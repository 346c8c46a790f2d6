// The open-file dialog's model: file types from a filter, paths, the file-name field, the
// selection as lpstrFile carries it, and folders of a stand-in root.
#include "file_dialog_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin_system.h"

namespace {

using refit::platform::commdlg::BuildSelection;
using refit::platform::commdlg::FileType;
using refit::platform::commdlg::FolderOf;
using refit::platform::commdlg::FolderView;
using refit::platform::commdlg::JoinPath;
using refit::platform::commdlg::NameOf;
using refit::platform::commdlg::NameRequest;
using refit::platform::commdlg::ParseFilter;
using refit::platform::commdlg::ParseNameField;
using refit::platform::commdlg::QuoteNames;
using refit::standin::DriveType;
using refit::standin::RootBuilder;
using Names = std::vector<std::string>;

// 815C: a double-byte character whose second byte is a backslash.
const std::string kTrail5C = "\x81\x5C";

// The filter is a run of zero-terminated strings in pairs, ended by an empty one. The literals are
// kept in char arrays because the terminator the language adds after the written \0 supplies that
// final empty string.
TEST(FileDialogModel, FilterPairsBecomeFileTypes) {
  // The text CFileDialog makes of "TrueType Files (*.ttf)|*.ttf;||".
  const char ttf[] = "TrueType Files (*.ttf)\0*.ttf;\0";
  std::vector<FileType> types = ParseFilter(ttf);
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].description, "TrueType Files (*.ttf)");
  EXPECT_EQ(types[0].patterns, Names{"*.ttf"}) << "the empty pattern after ';' is dropped";

  // The blank after the semicolon must not become part of the second pattern.
  const char two[] = "Fonts\0*.ttf; *.fon\0All\0*.*\0";
  types = ParseFilter(two);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].patterns, (Names{"*.ttf", "*.fon"}));
  EXPECT_EQ(types[1].description, "All");

  // Without a filter there is still one type, which matches everything, so a caller can use the
  // first entry.
  types = ParseFilter(nullptr);
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].patterns, Names{"*.*"});
}

// Each case is checked in both directions: joining gives the path, and splitting gives back the
// same folder and name. A drive's root keeps its backslash and gets no second one, but a folder
// whose last byte is the trail byte 0x5C still needs a separator after it.
TEST(FileDialogModel, PathsJoinAndSplitAtCharacterBoundaries) {
  struct Case {
    std::string folder, name, path;
  };
  const Case cases[] = {
      {"C:\\", "a.ttf", "C:\\a.ttf"},
      {"C:\\fonts", "a.ttf", "C:\\fonts\\a.ttf"},
      {"C:\\fonts\\" + kTrail5C, "a.ttf", "C:\\fonts\\" + kTrail5C + "\\a.ttf"},
      {"D:\\" + kTrail5C, kTrail5C + ".ttf", "D:\\" + kTrail5C + "\\" + kTrail5C + ".ttf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinPath(c.folder, c.name), c.path);
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(NameOf(c.path), c.name) << c.path;
  }
  EXPECT_EQ(NameOf("a.ttf"), "a.ttf");
  EXPECT_EQ(FolderOf("a.ttf"), "");
  EXPECT_EQ(NameOf(kTrail5C), kTrail5C) << "a trail byte 0x5C is no separator";
}

TEST(FileDialogModel, NameFieldTextsAndWhatTheyAskFor) {
  using Kind = NameRequest::Kind;
  // several says whether more than one name is accepted: two quoted names are kNames with it and
  // kInvalid without it. Texts that ask for nothing or are invalid leave names empty.
  struct Case {
    std::string text;
    bool several;
    Kind kind;
    Names names;
  };
  // Unquoted text is one name, inner blanks included, with the outer blanks trimmed. A folder's
  // path comes back as kNames like a file's, so the caller has to tell them apart.
  const Case cases[] = {
      {"", true, Kind::kNothing, {}},
      {"   ", true, Kind::kNothing, {}},
      {"a.ttf", false, Kind::kNames, {"a.ttf"}},
      {"  my font.ttf ", false, Kind::kNames, {"my font.ttf"}},
      {"C:\\fonts", false, Kind::kNames, {"C:\\fonts"}},
      {"\"a.ttf\" \"b c.ttf\"", true, Kind::kNames, {"a.ttf", "b c.ttf"}},
      {"\"a.ttf\"\"b.ttf\"", true, Kind::kNames, {"a.ttf", "b.ttf"}},
      {"\"a.ttf\"", false, Kind::kNames, {"a.ttf"}},
      {"\"" + kTrail5C + ".ttf\" \"b.ttf\"", true, Kind::kNames, {kTrail5C + ".ttf", "b.ttf"}},
      {"*.ttf", false, Kind::kPattern, {"*.ttf"}},
      {"C:\\fonts\\?.ttf", true, Kind::kPattern, {"C:\\fonts\\?.ttf"}},
      {"\"a.ttf\" \"b.ttf\"", false, Kind::kInvalid, {}},  // several where one is allowed
      {"\"a.ttf\" b.ttf", true, Kind::kInvalid, {}},       // text outside the quotes
      {"\"a.ttf", true, Kind::kInvalid, {}},               // no closing quote
      {"\"a.ttf\" \"*.ttf\"", true, Kind::kInvalid, {}},   // a pattern among names
  };
  for (const Case& c : cases) {
    NameRequest request = ParseNameField(c.text, c.several);
    EXPECT_EQ(request.kind, c.kind) << c.text;
    EXPECT_EQ(request.names, c.names) << c.text;
  }
  // A single name stays unquoted, and several are each quoted so that blanks inside them survive
  // being parsed again.
  EXPECT_EQ(QuoteNames({"a.ttf"}), "a.ttf");
  EXPECT_EQ(QuoteNames({"a.ttf", "b c.ttf"}), "\"a.ttf\" \"b c.ttf\"");
  EXPECT_EQ(ParseNameField(QuoteNames({"a.ttf", "b c.ttf"}), true).names,
            (Names{"a.ttf", "b c.ttf"}));
}

// One file is stored as its full path; several are stored as the folder and then each name, with a
// zero after each part. Both forms end with an extra zero. The expected strings give their length
// because they contain zeros: "C:\fonts\a.ttf" is 14 characters, 16 with its two zeros.
TEST(FileDialogModel, SelectionLayoutForOneAndForSeveralFiles) {
  auto one = BuildSelection("C:\\fonts", {"a.ttf"});
  EXPECT_EQ(one.text, std::string("C:\\fonts\\a.ttf\0\0", 16));
  EXPECT_EQ(one.file_offset, 9);
  // The offset points past the dot: the name starts at 9, the dot is at 10 and "ttf" at 11.
  EXPECT_EQ(one.extension_offset, 11);

  auto root = BuildSelection("C:\\", {"noext"});
  EXPECT_EQ(root.text, std::string("C:\\noext\0\0", 10));
  EXPECT_EQ(root.file_offset, 3);
  // Zero stands for a name without an extension.
  EXPECT_EQ(root.extension_offset, 0);

  auto several = BuildSelection("C:\\fonts", {"a.ttf", "b.ttf"});
  EXPECT_EQ(several.text, std::string("C:\\fonts\0a.ttf\0b.ttf\0\0", 22));
  // Index 8 holds the zero after the folder, so the first name starts at 9, the same offset as in
  // the full path of a single file.
  EXPECT_EQ(several.file_offset, 9);
  EXPECT_EQ(several.extension_offset, 11);
}

// The folder holds names that test one matching or sorting rule each: an upper-case extension, a
// second extension, a leading dot and a name outside ASCII. zz is added before sub, so a sorted
// list cannot come from the order of creation. Drive D has no disc, which lets a test make opening
// fail.
class FileDialogFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.AddDrive('C');
    root_.AddDrive('D', DriveType::kCdrom, "", /*has_media=*/false);
    root_.AddFile("C:/fonts/b.TTF", "x");
    root_.AddFile("C:/fonts/a.ttf", "x");
    root_.AddFile("C:/fonts/a.ttf.bak", "x");
    root_.AddFile("C:/fonts/.hidden.ttf", "x");
    root_.AddFile("C:/fonts/readme.txt", "x");
    root_.AddFolder("C:/fonts/zz");
    root_.AddFolder("C:/fonts/sub");
    root_.AddFile("C:/fonts/雁丘.ttf", "x");
    root_.Activate();
  }
  RootBuilder root_;
};

TEST_F(FileDialogFolders, EntriesFilesAndWhereEntriesLead) {
  FolderView view;
  std::string error;
  ASSERT_TRUE(view.Open("c:\\fonts\\", &error)) << error;
  // The folder keeps the letter case it was opened with but loses the trailing backslash.
  EXPECT_EQ(view.folder(), "c:\\fonts");
  // The parent comes first, then the subfolders by name, then the drives.
  EXPECT_EQ(view.FolderEntries(), (Names{"[..]", "[sub]", "[zz]", "[-c-]", "[-d-]"}));

  // The model returns names in the ANSI code page, so the UTF-8 literal is converted before it is
  // compared.
  const std::string brand = refit::standin::Utf8ToAnsi("雁丘.ttf");
  EXPECT_EQ(view.Files({"", {"*.ttf"}}), (Names{"a.ttf", "b.TTF", brand}))
      << "matching ignores case, stops at the last dot and leaves hidden files out";
  // The patterns are combined into one list sorted by name: a.ttf.bak comes first although its
  // pattern is second.
  EXPECT_EQ(view.Files({"", {"*.txt", "*.bak"}}), (Names{"a.ttf.bak", "readme.txt"}));

  EXPECT_EQ(view.EntryTarget("[..]"), "c:\\");
  EXPECT_EQ(view.EntryTarget("[sub]"), "c:\\fonts\\sub");
  // A drive entry leads to its root even when the drive has no disc; only Open() reports that.
  EXPECT_EQ(view.EntryTarget("[-d-]"), "D:\\");
  // Only a bracketed entry of the list shown has a target; a folder's bare name has none.
  EXPECT_EQ(view.EntryTarget("[nope]"), std::nullopt);
  EXPECT_EQ(view.EntryTarget("sub"), std::nullopt);

  ASSERT_TRUE(view.Open("C:\\", &error)) << error;
  EXPECT_EQ(view.FolderEntries(), (Names{"[fonts]", "[-c-]", "[-d-]"})) << "no [..] at a root";
  EXPECT_EQ(view.EntryTarget("[..]"), std::nullopt);
}

// Open() must change nothing when it fails, so the folder and its files are checked after each bad
// path. The view is shared by the cases, so damage done by one would also show in the next.
TEST_F(FileDialogFolders, FolderThatCannotBeReadKeepsTheViewAndSaysWhy) {
  FolderView view;
  std::string error;
  ASSERT_TRUE(view.Open("C:\\fonts", &error));
  struct Case {
    std::string folder, says;
  };
  const Case cases[] = {
      {"D:\\", "设备未就绪"},
      {"C:\\missing", "找不到该文件夹"},
      {"C:\\fonts\\a.ttf", "找不到该文件夹"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(view.Open(c.folder, &error)) << c.folder;
    // The error text is in the ANSI code page and has to be converted before the search for the
    // UTF-8 phrase.
    EXPECT_NE(refit::standin::AnsiToUtf8(error).find(c.says), std::string::npos)
        << c.folder << ": " << refit::standin::AnsiToUtf8(error);
    EXPECT_EQ(view.folder(), "C:\\fonts");
    // The three are a.ttf, b.TTF and the non-ASCII name; the hidden file and the .bak file do not
    // count.
    EXPECT_EQ(view.Files({"", {"*.ttf"}}).size(), 3u);
  }
}

}  // namespace
