// Stand-in paths onto host paths: drives, case-insensitive components, the current directory,
// ".." kept inside the drive, and the engine's file opener.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "standin_system.h"
#include "win32_system.h"

namespace {

using refit::standin::DriveType;
using refit::standin::MapToHost;
using refit::standin::RootBuilder;
using refit::standin::Utf8ToAnsi;

// Drives C and D hold files, A has no media, and Q is left out on purpose. The tests tell the last
// two apart by their error codes.
class SystemPath : public testing::Test {
 protected:
  void SetUp() override {
    c_ = root_.AddDrive('C');
    d_ = root_.AddDrive('D');
    root_.AddDrive('A', DriveType::kRemovable, "", /*has_media=*/false);
    root_.AddFile("C:/Fonts/Song.TTF", "song");
    root_.AddFile("C:/Fonts/sub/x.ttf", "x");
    // Two folders whose names differ only in case, so the host's file system must be
    // case-sensitive for these tests. Each holds a different file, which shows which folder a path
    // reached.
    root_.AddFile("C:/CaseTwin/a", "");
    root_.AddFile("C:/casetwin/b", "");
    root_.AddFile("D:/字体/雁丘.ttf", "brand");
    // Relative paths in the tests start from here, and "\\Fonts" takes its drive from it.
    root_.SetSetting("current_directory = C:\\Fonts");
    root_.Activate();
  }

  RootBuilder root_;
  std::string c_, d_;
};

// For "C:\\CASETWIN" neither folder matches exactly, and CaseTwin wins because 'C' (0x43) sorts
// before 'c' (0x63). "C:\\casetwin\\b" matches exactly and must not end up in CaseTwin, which has
// no b.
TEST_F(SystemPath, MapsComponentsExactlyThenWithoutCase) {
  const struct {
    std::string path;
    std::string host;  // relative to the drive folder named first
    // False only for new.ttf: a missing last component still maps, with its spelling kept, as long
    // as its folder exists. A missing folder makes the mapping fail, as the next test shows.
    bool exists;
  } cases[] = {
      {"C:\\Fonts\\Song.TTF", c_ + "/Fonts/Song.TTF", true},
      {"c:\\fonts\\song.ttf", c_ + "/Fonts/Song.TTF", true},
      {"C:/FONTS/SUB/X.TTF", c_ + "/Fonts/sub/x.ttf", true},
      {"C:\\Fonts\\\\sub\\.\\x.ttf", c_ + "/Fonts/sub/x.ttf", true},
      {"C:\\Fonts\\new.ttf", c_ + "/Fonts/new.ttf", false},  // a missing last name as given
      {"C:\\CaseTwin\\a", c_ + "/CaseTwin/a", true},         // exact spelling first
      {"C:\\casetwin\\b", c_ + "/casetwin/b", true},
      {"C:\\CASETWIN", c_ + "/CaseTwin", true},    // then the first in byte order
      {"Song.ttf", c_ + "/Fonts/Song.TTF", true},  // the current directory
      {"sub\\..\\Song.ttf", c_ + "/Fonts/Song.TTF", true},
      {"\\Fonts", c_ + "/Fonts", true},                 // the current drive's root
      {"C:sub\\x.ttf", c_ + "/Fonts/sub/x.ttf", true},  // drive-relative
      {"D:" + Utf8ToAnsi("字体\\雁丘.ttf"), d_ + "/字体/雁丘.ttf", true},
      {"C:\\", c_, true},
      {"C:\\Fonts\\nul", "/dev/null", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<refit::standin::HostPath> host = MapToHost(c.path);
    // Stops before an empty optional is dereferenced, and prints the error code as the reason.
    ASSERT_TRUE(host.has_value()) << GetLastError();
    EXPECT_EQ(host->host, c.host);
    EXPECT_EQ(host->exists, c.exists);
  }
}

// From C:\Fonts the first ".." reaches the drive's root and the second would leave it, so
// "..\\..\\x" is refused, just like "C:\\..\\etc\\passwd".
TEST_F(SystemPath, RefusesWhatNamesNoHostFile) {
  const struct {
    std::string path;
    DWORD error;
  } cases[] = {
      {"C:\\..\\etc\\passwd", ERROR_ACCESS_DENIED},
      {"C:\\Fonts\\..\\..\\x", ERROR_ACCESS_DENIED},
      {"..\\..\\x", ERROR_ACCESS_DENIED},
      {"C:\\missing\\x.ttf", ERROR_PATH_NOT_FOUND},
      {"C:\\Fonts\\Song.TTF\\x", ERROR_PATH_NOT_FOUND},  // a file is no folder
      {"Q:\\x", ERROR_PATH_NOT_FOUND},
      {"A:\\x", ERROR_NOT_READY},
      {"\\\\server\\share\\x", ERROR_BAD_PATHNAME},
      {"C:\\\x80.ttf", ERROR_INVALID_NAME},
      {"C:\\missing\\nul", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    // Clears the code left by the row before, so that a refusal which sets no error cannot pass.
    SetLastError(0);
    EXPECT_FALSE(MapToHost(c.path).has_value());
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// GetFullPathNameA works on the text alone: the folders in "c:/a/./b/../c" do not exist, and the
// drive letter keeps its case. Surplus ".." stops at the root here, where MapToHost refuses it.
TEST_F(SystemPath, FullPathsAndHostPathsConvertBack) {
  const struct {
    const char* in;
    const char* full;
  } cases[] = {
      {"x.ttf", "C:\\Fonts\\x.ttf"},    {"..\\..\\..", "C:\\"},
      {"c:/a/./b/../c", "c:\\a\\c"},    {"D:x", "D:\\x"},
      {"\\Windows\\", "C:\\Windows\\"},
  };
  for (const auto& c : cases) {
    char buf[MAX_PATH];
    LPSTR file_part = nullptr;
    const DWORD n = GetFullPathNameA(c.in, MAX_PATH, buf, &file_part);
    // On success the length leaves out the terminating NUL, so it equals strlen of the result.
    ASSERT_EQ(n, std::strlen(c.full)) << c.in;
    EXPECT_STREQ(buf, c.full) << c.in;
    // The file part points into buf just behind the last backslash. When the path ends in a
    // backslash, as "C:\\Windows\\" does, there is no file part and the pointer is null.
    EXPECT_STREQ(file_part, std::strrchr(c.full, '\\')[1] ? std::strrchr(buf, '\\') + 1 : nullptr)
        << c.in;
  }
  char small[4];
  // "C:\\Fonts\\x.ttf" has 14 characters, so a buffer of 4 is too small and the call returns the
  // size it needs.
  EXPECT_EQ(GetFullPathNameA("x.ttf", sizeof small, small, nullptr), 15u);  // size with the NUL

  EXPECT_EQ(refit::standin::MapFromHost(d_ + "/字体/雁丘.ttf"),
            "D:\\" + Utf8ToAnsi("字体\\雁丘.ttf"));
  // The drive's own folder becomes its root, backslash included; a host path below no drive gives
  // no result.
  EXPECT_EQ(refit::standin::MapFromHost(c_), "C:\\");
  EXPECT_FALSE(refit::standin::MapFromHost("/nowhere/else").has_value());
}

TEST_F(SystemPath, CurrentDirectoryMovesOnlyToFolders) {
  char buf[MAX_PATH];
  ASSERT_EQ(GetCurrentDirectoryA(MAX_PATH, buf), 8u);
  EXPECT_STREQ(buf, "C:\\Fonts");
  // Too small a buffer gives the needed size with the NUL, 9, against the length of 8 returned on
  // success.
  EXPECT_EQ(GetCurrentDirectoryA(3, buf), 9u);
  EXPECT_TRUE(SetCurrentDirectoryA("sub"));
  GetCurrentDirectoryA(MAX_PATH, buf);
  EXPECT_STREQ(buf, "C:\\Fonts\\sub");
  // By now the current directory is C:\Fonts\sub, where x.ttf exists. The error therefore says
  // that it is no folder, not that it is missing.
  EXPECT_FALSE(SetCurrentDirectoryA("x.ttf"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\nothing"));
  EXPECT_TRUE(SetCurrentDirectoryA("D:\\"));
  GetCurrentDirectoryA(MAX_PATH, buf);
  EXPECT_STREQ(buf, "D:\\");
}

TEST_F(SystemPath, OpenerReadsAndWritesTheMappedFile) {
  // "r+b" needs an existing file, so success shows that ".TTF" found the ".ttf" on disk.
  std::FILE* f =
      refit::standin::OpenStandInFile(("D:\\" + Utf8ToAnsi("字体\\雁丘.TTF")).c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  // Zero-filled and longer than the five bytes read, so the text is terminated for the comparison.
  char buf[8] = {};
  ASSERT_EQ(std::fread(buf, 1, 5, f), 5u);
  EXPECT_STREQ(buf, "brand");
  // C requires a positioning call between reading and writing on an update stream. It also goes
  // back to the start, so "BR" replaces "br" and "and" stays.
  std::fseek(f, 0, SEEK_SET);
  std::fwrite("BR", 1, 2, f);
  // Closing flushes the write; the ifstream below could otherwise still see the old text.
  std::fclose(f);
  std::ifstream in(d_ + "/字体/雁丘.ttf");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "BRand");
  EXPECT_EQ(refit::standin::OpenStandInFile("C:\\..\\etc\\passwd", "rb"), nullptr);
  EXPECT_EQ(refit::standin::OpenStandInFile("C:\\Fonts\\missing.ttf", "rb"), nullptr);
  // The null device opens for writing in an existing folder, in whatever case it is spelt.
  std::FILE* nul = refit::standin::OpenStandInFile("C:\\Fonts\\NUL", "wb");
  ASSERT_NE(nul, nullptr);
  std::fclose(nul);
}

}  // namespace
