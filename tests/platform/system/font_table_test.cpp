// The system font table: FreeType loads, face counts, reference counts, bad files, and the
// fonts of the font list key at start.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "standin_system.h"
#include "test_fonts.h"
#include "win32_system.h"

namespace {

using refit::standin::FontTableEntry;
using refit::standin::RootBuilder;
using refit::standin::SystemFontTable;

// The table's entry for a host file, if any (a copy: the table is read afresh each time).
std::optional<FontTableEntry> Entry(const std::string& host) {
  // The match is on the exact host path, so pass the string that AddFile returned. The entry is
  // copied into the optional and stays valid after the table that the loop reads is gone.
  for (const FontTableEntry& e : SystemFontTable()) {
    if (e.host_path == host) return e;
  }
  return std::nullopt;
}

// Binary mode keeps the bytes as they are on disk, so they compare equal to what was written. A
// file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One file with a single face and one collection with two, on one drive. The host paths from
// AddFile are kept because Entry looks entries up by them.
class SystemFonts : public testing::Test {
 protected:
  void SetUp() override {
    root_.AddDrive('C');
    // With this setting the table starts empty, so an entry seen in these tests comes from a load
    // the test itself made. It is set before Activate, like the drive and the files.
    root_.SetSetting("font_list = none");
    good_ = root_.AddFile("C:/fonts/good.ttf", refit::test::MinimalTrueType("Refit Test"));
    pair_ = root_.AddFile("C:/fonts/pair.ttc",
                          refit::test::MinimalCollection({"Refit One", "Refit Two"}));
    root_.Activate();
  }

  RootBuilder root_;
  std::string good_, pair_;
};

// Follows the load count of one file through 1, 2, 1 and then no entry, and checks that a
// collection counts its faces.
TEST_F(SystemFonts, LoadsCountAndUnloadByFile) {
  ASSERT_TRUE(SystemFontTable().empty());
  EXPECT_EQ(AddFontResourceA("C:\\fonts\\good.ttf"), 1);
  // This is a snapshot: later loads and removals do not change it, which is why the checks below
  // call Entry again.
  std::optional<FontTableEntry> e = Entry(good_);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->faces, 1);
  EXPECT_EQ(e->loads, 1);
  EXPECT_EQ(e->families, std::vector<std::string>{"Refit Test"});
  EXPECT_EQ(e->path, "C:\\fonts\\good.ttf");

  // Another spelling of the same file is the same entry; each load is taken back once.
  EXPECT_EQ(AddFontResourceA("c:\\FONTS\\GOOD.TTF"), 1);
  EXPECT_EQ(Entry(good_)->loads, 2);
  EXPECT_TRUE(RemoveFontResourceA("C:\\fonts\\good.ttf"));
  EXPECT_EQ(Entry(good_)->loads, 1);
  // The second removal takes the count from 1 to 0 and the entry goes with it. Forward slashes
  // name the same file as backslashes.
  EXPECT_TRUE(RemoveFontResourceA("C:/fonts/good.ttf"));
  EXPECT_FALSE(Entry(good_).has_value());
  // With no entry left a removal fails; two loads allow exactly two removals.
  EXPECT_FALSE(RemoveFontResourceA("C:\\fonts\\good.ttf"));

  // The result is the number of faces in the file: one file loaded once gives 2 here.
  EXPECT_EQ(AddFontResourceA("C:\\fonts\\pair.ttc"), 2);
  e = Entry(pair_);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->families, (std::vector<std::string>{"Refit One", "Refit Two"}));
}

TEST_F(SystemFonts, FilesFreeTypeCannotLoadAddNothingAndStayAsTheyWere) {
  // The same font that SetUp wrote to good.ttf: its first 40 bytes make the cut file, and the
  // whole is compared with good.ttf at the end.
  const std::string font = refit::test::MinimalTrueType("Refit Test");
  // No bytes at all, plain text, a real font cut short, and 300 equal bytes: each must give 0
  // faces.
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"empty.ttf", ""},
      {"text.ttf", "this is not a font\n"},
      {"cut.ttf", font.substr(0, 40)},
      {"noise.ttf", std::string(300, '\xA5')},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    // The file is added after Activate, so the load has to find it on the disk as it is now.
    const std::string host = root_.AddFile(std::string("C:/bad/") + f.name, f.bytes);
    EXPECT_EQ(AddFontResourceA((std::string("C:\\bad\\") + f.name).c_str()), 0);
    EXPECT_EQ(ReadAll(host), f.bytes);
  }
  // Paths that lead to no font file: a missing name, a folder, the null device and a drive that
  // was never added.
  for (const char* path : {"C:\\bad\\missing.ttf", "C:\\bad", "C:\\bad\\nul", "Q:\\x.ttf"}) {
    EXPECT_EQ(AddFontResourceA(path), 0) << path;
  }
  EXPECT_TRUE(SystemFontTable().empty());
  EXPECT_EQ(ReadAll(good_), font) << "loading reads the file and never writes it";
}

// No fixture here: the key is read for a root as it starts, so each platform value needs its own
// root, fully set up before Activate.
TEST(SystemFontsAtStart, StartsWithTheFontsOfTheFontListKey) {
  for (const char* platform : {"2", "1"}) {
    SCOPED_TRACE(std::string("platform ") + platform);
    RootBuilder root;
    root.AddDrive('C');
    root.AddDrive('D');
    root.SetSetting(std::string("platform = ") + platform);
    const std::string in_fonts =
        root.AddFile("C:/WINDOWS/Fonts/good.ttf", refit::test::MinimalTrueType("Good"));
    const std::string elsewhere =
        root.AddFile("D:/other/abs.ttf", refit::test::MinimalTrueType("Abs"));
    root.AddFile("C:/WINDOWS/Fonts/broken.ttf", "broken");
    // The two keys swap roles: platform 1 reads the "Windows" key and platform 2 the "Windows NT"
    // key. The one left over goes into `other` and must be ignored.
    const std::string key = std::string(platform) == "1"
                                ? "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts"
                                : "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    const std::string other = std::string(platform) == "1"
                                  ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                                  : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts";
    // Of the four values under the right key two become entries: a bare name is looked up in
    // C:\WINDOWS\Fonts and a full path is taken as it is, while the broken and the missing file
    // are passed over. Backslashes are doubled once for the .reg text and again for C++.
    root.AddHive("fonts.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + key +
                                  "]\n\"Good (TrueType)\"=\"good.ttf\"\n"
                                  "\"Abs (TrueType)\"=\"D:\\\\other\\\\abs.ttf\"\n"
                                  "\"Broken (TrueType)\"=\"broken.ttf\"\n"
                                  "\"Missing (TrueType)\"=\"missing.ttf\"\n"
                                  "[HKEY_LOCAL_MACHINE\\" +
                                  other +
                                  "]\n\"Wrong key (TrueType)\"=\"D:\\\\other\\\\abs.ttf\"\n");
    root.Activate();
    const std::vector<FontTableEntry> table = SystemFontTable();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].host_path, in_fonts);
    EXPECT_EQ(table[0].path, "C:\\WINDOWS\\Fonts\\good.ttf");
    EXPECT_EQ(table[1].host_path, elsewhere);
    // The wrong key names the same abs.ttf, so reading it too would leave the table at two entries
    // and show only as a count of 2.
    EXPECT_EQ(table[1].loads, 1) << "the other platform's key is not read";
    // The installed-font pass's sequence: unload, (repair), load again.
    EXPECT_TRUE(RemoveFontResourceA("C:\\WINDOWS\\Fonts\\good.ttf"));
    EXPECT_EQ(SystemFontTable().size(), 1u);
    EXPECT_EQ(AddFontResourceA("C:\\WINDOWS\\Fonts\\good.ttf"), 1);
    EXPECT_EQ(SystemFontTable().size(), 2u);
    // Being listed in the key is not enough: the file did not load at start, so there is nothing
    // to remove.
    EXPECT_FALSE(RemoveFontResourceA("C:\\WINDOWS\\Fonts\\broken.ttf"));
  }
}

}  // namespace
