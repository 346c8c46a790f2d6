// The engine's Win32 file layer under Wine (or Windows): a lock a second process holds, a font
// another program holds open without sharing, the read-only attribute, folders and devices,
// paths too long for MAX_PATH, a process ended at every step of a commit and the recovery that
// follows, the record folder when the font's folder takes no record, paths in code page 936,
// and the sample fonts repaired byte for byte as the Linux engine repairs them.
//
// The program is also its own second process: `--hold-lock PATH NAME` locks PATH and waits for
// the event NAME-release; `--repair-stopping-at STEP MODE PATH` repairs PATH and ends the
// process, as a kill would, at commit step STEP.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/font_repair.h"
#include "engine/host_file.h"
#include "tests/support/font_builder.h"
#include "tests/support/test_files.h"

namespace refit::engine {
namespace {

constexpr UINT kStoppedExit = 7;

RepairOutcome Repair(NameOffsetMode mode, const std::string& path, bool write = true,
                     std::chrono::milliseconds wait = kDefaultLockWait, WriteProbe probe = nullptr,
                     bool durable = false) {
  if (mode == NameOffsetMode::Rebase) {
    RebaseEngine engine;
    engine.SetLockWait(wait);
    engine.SetWriteProbe(std::move(probe));
    engine.SetDurable(durable);
    return write ? engine.RepairFont(path) : engine.CheckFont(path);
  }
  RepackEngine engine;
  engine.SetLockWait(wait);
  engine.SetWriteProbe(std::move(probe));
  engine.SetDurable(durable);
  return write ? engine.RepairFont(path) : engine.CheckFont(path);
}

// Runs this program with `arguments`; returns the started process (to be closed by the caller).
PROCESS_INFORMATION StartSelf(const std::string& arguments) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string command = "\"" + std::string(self) + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "cannot start " << command << ": error " << GetLastError();
  }
  return process;
}

DWORD RunSelf(const std::string& arguments) {
  const PROCESS_INFORMATION process = StartSelf(arguments);
  if (process.hProcess == nullptr) return ~DWORD{0};
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = ~DWORD{0};
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return status;
}

class EngineWin32 : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }

  // The font that needs both the naming step and the table pass, written to `name`.
  std::string WriteFont(const std::string& name, const std::string& bytes) {
    const std::string path = Path(name);
    test::WriteFontFile(path, bytes);
    return path;
  }

  // What an uninterrupted repair makes of `bytes`.
  std::string Repaired(NameOffsetMode mode, const std::string& bytes) {
    const std::string path = WriteFont("reference.ttf", bytes);
    const RepairOutcome outcome = Repair(mode, path);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    std::string repaired = test::ReadFileBytes(path);
    DeleteFileA(path.c_str());
    return repaired;
  }

  test::ScratchDir scratch_;
  const std::string folder_ = scratch_.path();
};

// A brand font that every step of a repair changes in both modes: its strings lie back to back
// after the records but its stringOffset points 6 bytes too far, numGlyphs, the fixed-pitch
// flag and the checksums are wrong, and a table of 9000 bytes stored first puts the tables'
// fields pages away from the directory, so that a commit makes more than one write.
std::string NeedsRepair() {
  test::FontOptions options;
  options.glyph_count = 8;
  options.maxp_num_glyphs = 1;
  options.is_fixed_pitch = 1;
  options.checksums = test::Checksums::kWrong;
  options.extra_tables = {{"zzbg", std::string(9000, 'Z')}};
  options.table_order = {"zzbg"};
  options.string_offset = static_cast<std::uint16_t>(test::BuildFont(options).storage_start + 6);
  return test::BuildFont(options).bytes;
}

TEST_F(EngineWin32, RepairsAndChecksAFontInBothModes) {
  for (const NameOffsetMode mode : {NameOffsetMode::Rebase, NameOffsetMode::Repack}) {
    const std::string before = NeedsRepair();
    const std::string path = WriteFont("font.ttf", before);
    const RepairOutcome check = Repair(mode, path, /*write=*/false);
    ASSERT_TRUE(check.ok) << check.error;
    EXPECT_TRUE(check.bytes_changed) << DescribeOutcome(check);
    EXPECT_EQ(test::ReadFileBytes(path), before) << "a check wrote to the font";
    const RepairOutcome outcome = Repair(mode, path);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_TRUE(outcome.bytes_changed);
    EXPECT_NE(test::ReadFileBytes(path), before);
    EXPECT_FALSE(test::FileExists(Path(".font.ttf.refit-journal"))) << "the record stayed";
    const RepairOutcome again = Repair(mode, path, /*write=*/false);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_FALSE(again.bytes_changed) << "a repaired font would change again";
  }
}

// The Linux engine's repairs of the sample fonts, made by scripts/test-windows.sh with the
// Linux fontrefit (--all, each mode) into TTFREFIT_LINUX_REPAIRED\<mode>\.
TEST_F(EngineWin32, RepairsTheSampleFontsAsLinuxDoes) {
  const char* linux_repaired = std::getenv("TTFREFIT_LINUX_REPAIRED");
  ASSERT_NE(linux_repaired, nullptr) << "TTFREFIT_LINUX_REPAIRED names no folder";
  const char* samples = std::getenv("TTFREFIT_SAMPLE_FONTS_DIR");
  ASSERT_NE(samples, nullptr) << "TTFREFIT_SAMPLE_FONTS_DIR names no folder";
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA((std::string(samples) + "\\*.ttf").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE) << samples;
  int fonts = 0;
  do {
    const std::string name = found.cFileName;
    const std::string original = test::ReadFileBytes(std::string(samples) + "\\" + name);
    ASSERT_FALSE(original.empty()) << name;
    for (const NameOffsetMode mode : {NameOffsetMode::Rebase, NameOffsetMode::Repack}) {
      const std::string mode_name = mode == NameOffsetMode::Rebase ? "rebase" : "repack";
      const std::string expected =
          test::ReadFileBytes(std::string(linux_repaired) + "\\" + mode_name + "\\" + name);
      ASSERT_FALSE(expected.empty()) << mode_name << "\\" << name << " is missing";
      const std::string path = WriteFont(name, original);
      const RepairOutcome outcome = Repair(mode, path);
      EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;
      EXPECT_TRUE(test::ReadFileBytes(path) == expected)
          << mode_name << ": " << name << " differs from Linux";
      DeleteFileA(path.c_str());
    }
    ++fonts;
  } while (FindNextFileA(find, &found));
  FindClose(find);
  EXPECT_GT(fonts, 0);
}

TEST_F(EngineWin32, AFontLockedByAnotherProcessIsBusyAndUntouched) {
  const std::string before = NeedsRepair();
  const std::string path = WriteFont("font.ttf", before);
  const std::string event = "refit-hold-" + std::to_string(GetCurrentProcessId());
  const HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (event + "-ready").c_str());
  const HANDLE release = CreateEventA(nullptr, TRUE, FALSE, (event + "-release").c_str());
  const PROCESS_INFORMATION holder = StartSelf("--hold-lock \"" + path + "\" " + event);
  ASSERT_NE(holder.hProcess, nullptr);
  ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0) << "the holder took no lock";
  for (const bool write : {true, false}) {
    const RepairOutcome outcome =
        Repair(NameOffsetMode::Rebase, path, write, std::chrono::milliseconds(300));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.failure, FailureKind::kBusy) << outcome.error;
    EXPECT_EQ(outcome.error, "the file is being repaired by another process");
  }
  SetEvent(release);
  WaitForSingleObject(holder.hProcess, 30000);
  CloseHandle(holder.hProcess);
  CloseHandle(holder.hThread);
  CloseHandle(ready);
  CloseHandle(release);
  EXPECT_EQ(test::ReadFileBytes(path), before);
  const RepairOutcome outcome = Repair(NameOffsetMode::Rebase, path);
  EXPECT_TRUE(outcome.ok) << "once the lock is free: " << outcome.error;
}

TEST_F(EngineWin32, FontsThatCannotBeRepairedAreLeftAsTheyWere) {
  const std::string before = NeedsRepair();
  // Held open by another program that shares it with no one.
  const std::string shared = WriteFont("held.ttf", before);
  const HANDLE held =
      CreateFileA(shared.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Read-only.
  const std::string read_only = WriteFont("read-only.ttf", before);
  ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  // A folder named like a font, a device, and a path longer than Windows 2000 takes.
  const std::string folder = Path("folder.ttf");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string too_long = folder_ + "\\" + std::string(MAX_PATH, 'x') + ".ttf";
  struct Case {
    std::string path;
    bool write;
    FailureKind failure;
    std::string error;
  };
  const Case cases[] = {
      {shared, true, FailureKind::kCannotOpen,
       "cannot open the file for update: the file is in use by another program that does not "
       "share it"},
      {shared, false, FailureKind::kCannotOpen,
       "cannot open the file: the file is in use by another program that does not share it"},
      {read_only, true, FailureKind::kReadOnly,
       "cannot open the file for update: Permission denied"},
      {folder, true, FailureKind::kNotRegularFile,
       "cannot open the file for update: Is a directory"},
      {folder, false, FailureKind::kNotRegularFile, "cannot open the file: Is a directory"},
      {"NUL", true, FailureKind::kNotRegularFile, "not a regular file"},
      {too_long, true, FailureKind::kCannotOpen,
       "cannot open the file for update: File name too long"},
  };
  for (const Case& c : cases) {
    const RepairOutcome outcome = Repair(NameOffsetMode::Rebase, c.path, c.write);
    EXPECT_FALSE(outcome.ok) << c.path;
    EXPECT_EQ(outcome.failure, c.failure) << c.path << ": " << outcome.error;
    EXPECT_EQ(outcome.error, c.error) << c.path;
  }
  CloseHandle(held);
  EXPECT_EQ(test::ReadFileBytes(shared), before);
  EXPECT_EQ(test::ReadFileBytes(read_only), before);
  // A read-only font can be checked.
  const RepairOutcome check = Repair(NameOffsetMode::Rebase, read_only, /*write=*/false);
  EXPECT_TRUE(check.ok) << check.error;
  EXPECT_TRUE(check.bytes_changed);
  EXPECT_EQ(test::ReadFileBytes(read_only), before);
}

// A process ended at each step of a commit in turn (the record's write, each write to the font,
// the record's removal): the next repair puts back what it wrote and repairs the font as an
// uninterrupted repair does. The record lies hidden beside the font while the commit is under
// way.
TEST_F(EngineWin32, ARepairEndedAtAnyStepIsRecoveredByTheNext) {
  for (const NameOffsetMode mode : {NameOffsetMode::Rebase, NameOffsetMode::Repack}) {
    const std::string mode_name = mode == NameOffsetMode::Rebase ? "rebase" : "repack";
    const std::string before = NeedsRepair();
    const std::string expected = Repaired(mode, before);
    const std::string record = Path(".font.ttf.refit-journal");
    bool rolled_back = false, record_seen = false;
    unsigned step = 0;
    for (;; ++step) {
      ASSERT_LT(step, 64u) << "the commit never finished";
      const std::string path = WriteFont("font.ttf", before);
      const DWORD status = RunSelf("--repair-stopping-at " + std::to_string(step) + " " +
                                   mode_name + " \"" + path + "\"");
      if (status == 0) break;  // the commit ended before this step
      ASSERT_EQ(status, kStoppedExit) << "step " << step;
      if (test::FileExists(record)) {
        record_seen = true;
        EXPECT_NE(GetFileAttributesA(record.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << step;
      }
      const std::string left = test::ReadFileBytes(path);
      const RepairOutcome outcome = Repair(mode, path);
      ASSERT_TRUE(outcome.ok) << mode_name << " step " << step << ": " << outcome.error;
      EXPECT_EQ(test::ReadFileBytes(path), expected) << mode_name << " step " << step;
      EXPECT_FALSE(test::FileExists(record)) << mode_name << " step " << step;
      if (left != before && left != expected) {
        // Ended half-written: the record made the font whole again.
        EXPECT_TRUE(outcome.recovered) << step << ": " << outcome.recovery;
        rolled_back = true;
      }
      DeleteFileA(path.c_str());
    }
    EXPECT_GT(step, 2u);
    EXPECT_TRUE(record_seen) << mode_name;
    EXPECT_TRUE(rolled_back) << mode_name << ": no step left the font half-written";
  }
}

// An opener of the caller's returns the path it opened with the stream: the record is filed
// under it once it is found to name the opened file (its volume and file index), so a repair
// through it works as through the engine's own; a path that names another file stops the
// repair before any write, and one that is missing leaves no way to file a record.
std::string g_opened_instead;
OpenedFile OpenAsGiven(const char* path, const char* mode) {
  OpenedFile opened;
  opened.stream = std::fopen(path, mode);
  if (opened.stream != nullptr) opened.path = g_opened_instead.empty() ? path : g_opened_instead;
  return opened;
}

TEST_F(EngineWin32, ARepairThroughAnOpenerOfItsOwnIsTheEnginesRepair) {
  const std::string before = NeedsRepair();
  const std::string expected = Repaired(NameOffsetMode::Rebase, before);
  const std::string path = WriteFont("font.ttf", before);
  RebaseEngine engine;
  engine.SetFileOpener(OpenAsGiven);
  g_opened_instead.clear();
  const RepairOutcome check = engine.CheckFont(path);
  EXPECT_TRUE(check.ok) << check.error;
  EXPECT_TRUE(check.bytes_changed);
  const RepairOutcome outcome = engine.RepairFont(path);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(test::ReadFileBytes(path), expected);

  // The opener names another font than the one it opened: nothing is written to either.
  const std::string other = WriteFont("other.ttf", before);
  const std::string third = WriteFont("third.ttf", before);
  g_opened_instead = other;
  const RepairOutcome wrong = engine.RepairFont(third);
  g_opened_instead.clear();
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.failure, FailureKind::kChangedDuringRepair) << wrong.error;
  EXPECT_FALSE(wrong.bytes_changed);
  EXPECT_EQ(test::ReadFileBytes(third), before);
  EXPECT_EQ(test::ReadFileBytes(other), before);
}

// A run over a list shares one listing of each folder among its fonts (ShareFolderListings).
// A record in the folder when it was listed is found and recovered from; one that an
// interrupted repair of another process left after the listing stops the write (the record's
// create finds its name taken) and leaves the font as it was; without the listing the next
// repair recovers it.
TEST_F(EngineWin32, AFolderListingMissesNoRecordBeforeAWrite) {
  const std::string before = NeedsRepair();
  const std::string expected = Repaired(NameOffsetMode::Rebase, before);
  // A step at which an ended repair leaves the font half-written.
  auto half_written = [&](const std::string& name, unsigned& step) {
    for (step = 1; step < 16; ++step) {
      const std::string path = WriteFont(name, before);
      if (RunSelf("--repair-stopping-at " + std::to_string(step) + " rebase \"" + path + "\"") !=
          kStoppedExit) {
        continue;
      }
      const std::string left = test::ReadFileBytes(path);
      if (left != before && left != expected) return left;
    }
    ADD_FAILURE() << "no step leaves " << name << " half-written";
    return std::string();
  };
  unsigned step = 0;
  const std::string early_left = half_written("early.ttf", step);
  ASSERT_FALSE(early_left.empty());
  const std::string first = WriteFont("first.ttf", before);
  ShareFolderListings(true);
  RepairOutcome outcome = Repair(NameOffsetMode::Rebase, first);  // lists the folder
  EXPECT_TRUE(outcome.ok) << outcome.error;

  const std::string late = WriteFont("late.ttf", before);
  ASSERT_EQ(RunSelf("--repair-stopping-at " + std::to_string(step) + " rebase \"" + late + "\""),
            kStoppedExit);
  const std::string late_left = test::ReadFileBytes(late);
  ASSERT_NE(late_left, before);
  ASSERT_TRUE(test::FileExists(Path(".late.ttf.refit-journal")));

  outcome = Repair(NameOffsetMode::Rebase, Path("early.ttf"));
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.recovered) << outcome.recovery;
  EXPECT_EQ(test::ReadFileBytes(Path("early.ttf")), expected);

  outcome = Repair(NameOffsetMode::Rebase, late);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.failure, FailureKind::kChangedDuringRepair) << outcome.error;
  EXPECT_NE(outcome.error.find("appeared beside the file"), std::string::npos) << outcome.error;
  EXPECT_FALSE(outcome.bytes_changed);
  EXPECT_EQ(test::ReadFileBytes(late), late_left) << "a byte was written";
  EXPECT_TRUE(test::FileExists(Path(".late.ttf.refit-journal")));

  ShareFolderListings(false);
  outcome = Repair(NameOffsetMode::Rebase, late);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.recovered) << outcome.recovery;
  EXPECT_EQ(test::ReadFileBytes(late), expected);
  EXPECT_FALSE(test::FileExists(Path(".late.ttf.refit-journal")));
}

// A write or flush of a commit that fails as on a full disk (ENOSPC through the commit's write
// probe): at one step, or at every step from it on, so that undoing fails too. The font is then
// as it was, said so, and without a record, or it is half-written and its record stays; either
// way the next repair makes it what an uninterrupted repair makes. With and without --sync.
TEST_F(EngineWin32, AFailedWriteIsUndoneOrLeftToTheNextRepair) {
  const std::string before = NeedsRepair();
  const std::string expected = Repaired(NameOffsetMode::Rebase, before);
  const std::string path = Path("font.ttf");
  const std::string record = Path(".font.ttf.refit-journal");
  for (const bool durable : {false, true}) {
    unsigned steps = 0;
    test::WriteFontFile(path, before);
    ASSERT_TRUE(Repair(
                    NameOffsetMode::Rebase, path, true, kDefaultLockWait,
                    [&steps](unsigned step) {
                      steps = step + 1;
                      return true;
                    },
                    durable)
                    .ok);
    EXPECT_GT(steps, durable ? 4u : 2u) << "durable " << durable;
    for (const bool from_k_on : {false, true}) {
      unsigned left_as_it_was = 0;
      for (unsigned k = 0; k < steps; ++k) {
        SCOPED_TRACE("durable " + std::to_string(durable) + ", from k on " +
                     std::to_string(from_k_on) + ", step " + std::to_string(k));
        test::WriteFontFile(path, before);
        const RepairOutcome outcome = Repair(
            NameOffsetMode::Rebase, path, true, kDefaultLockWait,
            [k, from_k_on](unsigned step) { return from_k_on ? step < k : step != k; }, durable);
        const std::string left = test::ReadFileBytes(path);
        if (outcome.ok) {
          EXPECT_EQ(left, expected);
          EXPECT_FALSE(test::FileExists(record));
        } else {
          EXPECT_EQ(outcome.failure, FailureKind::kWriteError) << outcome.error;
          EXPECT_NE(outcome.error.find("No space left on device"), std::string::npos)
              << outcome.error;
          if (!outcome.bytes_changed) {
            EXPECT_EQ(left, before) << outcome.error;
            EXPECT_NE(outcome.error.find("the file is as it was"), std::string::npos)
                << outcome.error;
            ++left_as_it_was;
          } else {
            EXPECT_TRUE(test::FileExists(record)) << outcome.error;
          }
        }
        const RepairOutcome next = Repair(NameOffsetMode::Rebase, path);
        ASSERT_TRUE(next.ok) << next.error;
        EXPECT_EQ(test::ReadFileBytes(path), expected);
        EXPECT_FALSE(test::FileExists(record));
      }
      if (!from_k_on) {
        EXPECT_GT(left_as_it_was, 1u);
      }
    }
  }
}

// A font known to be whole is taken as it is: its record goes, its bytes stay.
TEST_F(EngineWin32, ForgettingARecordRemovesItAndTouchesNoByte) {
  const std::string path = WriteFont("font.ttf", NeedsRepair());
  ASSERT_EQ(RunSelf("--repair-stopping-at 2 rebase \"" + path + "\""), kStoppedExit);
  const std::string record = Path(".font.ttf.refit-journal");
  ASSERT_TRUE(test::FileExists(record));
  const std::string left = test::ReadFileBytes(path);
  RebaseEngine engine;
  const RepairOutcome outcome = engine.ForgetRecord(path);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_NE(outcome.recovery.find("forgot the record of an interrupted repair"), std::string::npos)
      << outcome.recovery;
  EXPECT_FALSE(test::FileExists(record));
  EXPECT_EQ(test::ReadFileBytes(path), left);
  const RepairOutcome again = engine.ForgetRecord(path);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.recovery, "no record of an interrupted repair: nothing to forget");
}

// Where the font's folder takes no record file of the font's own (a folder has its name), the
// record goes to the user's local application data folder, and is found there.
TEST_F(EngineWin32, ARecordGoesToTheUserFolderWhereTheFontsFolderTakesNone) {
  const std::string before = NeedsRepair();
  const std::string expected = Repaired(NameOffsetMode::Rebase, before);
  const std::string path = WriteFont("font.ttf", before);
  ASSERT_TRUE(CreateDirectoryA(Path(".font.ttf.refit-journal").c_str(), nullptr));
  // Ended after the record and the first write to the font.
  ASSERT_EQ(RunSelf("--repair-stopping-at 2 rebase \"" + path + "\""), kStoppedExit);
  ASSERT_NE(test::ReadFileBytes(path), before) << "nothing was written before the end";
  const RepairOutcome outcome = Repair(NameOffsetMode::Rebase, path);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.recovered);
  EXPECT_NE(outcome.recovery.find("\\ttfrefit\\"), std::string::npos) << outcome.recovery;
  EXPECT_NE(outcome.recovery.find(".refit-journal"), std::string::npos) << outcome.recovery;
  EXPECT_EQ(test::ReadFileBytes(path), expected);
}

// A font whose path is a little shorter than MAX_PATH: the record beside it would not be, so
// it goes to the user's folder, and the font is repaired and recovered as any other.
TEST_F(EngineWin32, AFontWhoseRecordPathIsTooLongUsesTheUserFolder) {
  const std::size_t room = MAX_PATH - 5 - folder_.size() - std::string("\\\\f.ttf").size();
  const std::string folder = Path(std::string(room, 'd'));
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  const std::string path = folder + "\\f.ttf";
  ASSERT_EQ(path.size(), MAX_PATH - 5u);
  const std::string before = NeedsRepair();
  const std::string expected = Repaired(NameOffsetMode::Rebase, before);
  test::WriteFontFile(path, before);
  ASSERT_EQ(RunSelf("--repair-stopping-at 2 rebase \"" + path + "\""), kStoppedExit);
  const RepairOutcome outcome = Repair(NameOffsetMode::Rebase, path);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.recovered) << outcome.recovery;
  EXPECT_NE(outcome.recovery.find("\\ttfrefit\\"), std::string::npos) << outcome.recovery;
  EXPECT_EQ(test::ReadFileBytes(path), expected);
}

// Folder and file names in the system code page: with code page 936 (LC_ALL=zh_CN.UTF-8 under
// Wine), a folder whose name's last byte is 0x5C, the second byte of "乗" in GBK, which a
// byte-wise split would take for a separator.
TEST_F(EngineWin32, RepairsFontsInFoldersWithChineseNames) {
  if (GetACP() != 936) GTEST_SKIP() << "the system code page is " << GetACP() << ", not 936";
  const std::string chinese_folder = Path("\xD1\xE3\xC7\xF0\x81\x5C");  // 雁丘乗
  ASSERT_TRUE(CreateDirectoryA(chinese_folder.c_str(), nullptr));
  const std::string path = chinese_folder + "\\\xCB\xCE\xCC\xE5.ttf";  // 宋体.ttf
  const std::string before = NeedsRepair();
  const std::string expected = Repaired(NameOffsetMode::Rebase, before);
  test::WriteFontFile(path, before);
  ASSERT_EQ(RunSelf("--repair-stopping-at 2 rebase \"" + path + "\""), kStoppedExit);
  EXPECT_TRUE(test::FileExists(chinese_folder + "\\.\xCB\xCE\xCC\xE5.ttf.refit-journal"))
      << "the record is not beside the font";
  const RepairOutcome outcome = Repair(NameOffsetMode::Rebase, path);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.recovered) << outcome.recovery;
  EXPECT_EQ(test::ReadFileBytes(path), expected);
}

// scripts/test-windows.sh makes its Wine prefix answer as Windows 2000 does and says so in
// TTFREFIT_WINDOWS_VERSION; the tests then run on the system the programs are for.
TEST(EngineWin32System, RunsOnTheWindowsVersionTheRunAskedFor) {
  const char* wanted = std::getenv("TTFREFIT_WINDOWS_VERSION");
  if (wanted == nullptr) GTEST_SKIP() << "TTFREFIT_WINDOWS_VERSION is not set";
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExA(&version));
  EXPECT_EQ(std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion),
            wanted);
  EXPECT_EQ(version.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
}

// ---- the second process ----

int HoldLock(const std::string& path, const std::string& event) {
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  OVERLAPPED at{};
  if (file == INVALID_HANDLE_VALUE ||
      !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at)) {
    return 2;
  }
  const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, (event + "-ready").c_str());
  const HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, (event + "-release").c_str());
  if (ready == nullptr || release == nullptr) return 2;
  SetEvent(ready);
  WaitForSingleObject(release, 30000);
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &at);
  CloseHandle(file);
  return 0;
}

int RepairStoppingAt(unsigned stop, const std::string& mode, const std::string& path) {
  const WriteProbe probe = [stop](unsigned step) {
    if (step == stop) TerminateProcess(GetCurrentProcess(), kStoppedExit);
    return true;
  };
  const RepairOutcome outcome =
      Repair(mode == "repack" ? NameOffsetMode::Repack : NameOffsetMode::Rebase, path,
             /*write=*/true, kDefaultLockWait, probe);
  return outcome.ok ? 0 : 3;
}

}  // namespace
}  // namespace refit::engine

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--hold-lock") == 0) {
    return refit::engine::HoldLock(argv[2], argv[3]);
  }
  if (argc == 5 && std::strcmp(argv[1], "--repair-stopping-at") == 0) {
    return refit::engine::RepairStoppingAt(static_cast<unsigned>(std::atoi(argv[2])), argv[3],
                                           argv[4]);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
