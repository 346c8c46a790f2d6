// The repair as one all-or-nothing change of the file: killed or failed at every write and flush
// of its commit, signalled during it, run by several processes at once, on a file that changes
// under it and on a full file system. After any of these the file is the original or the
// repaired font, and the next repair ends byte for byte where an uninterrupted one ends.
#include <fcntl.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "engine/commit_journal.h"
#include "engine/font_repair.h"
#include "platform/present/terminal_restore.h"
#include "tests/engine/commit_subjects.h"
#include "tests/support/brand_copy.h"
#include "tests/support/coverage_flush.h"
#include "tests/support/font_builder.h"
#include "tests/support/real_tools.h"
#include "tests/support/sfnt_reader.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

using engine::FailureKind;
using engine::NameOffsetMode;
using engine::RepairOutcome;

constexpr char kRealFont[] = "/usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf";

struct Settings {
  bool durable = false;
  bool dry_run = false;
  engine::WriteProbe probe;
  std::chrono::milliseconds lock_wait = engine::kDefaultLockWait;
  // Fails the write of the thread's reused record file (the first step of a commit where the
  // file system keeps attributes), so that the font gets a record file of its own.
  bool own_record_file = false;
};

template <NameOffsetMode Mode>
RepairOutcome RunAs(const std::string& path, const Settings& settings) {
  engine::FontRepairEngine<Mode> repair;
  repair.SetConsole(nullptr);
  repair.SetDurable(settings.durable);
  if (settings.own_record_file) {
    repair.SetWriteProbe([probe = settings.probe](unsigned step) {
      const bool go = !probe || probe(step);
      return go && step != 0;
    });
  } else {
    repair.SetWriteProbe(settings.probe);
  }
  repair.SetLockWait(settings.lock_wait);
  return settings.dry_run ? repair.CheckFont(path) : repair.RepairFont(path);
}

RepairOutcome RunEngine(NameOffsetMode mode, const std::string& path,
                        const Settings& settings = {}) {
  return mode == NameOffsetMode::Rebase ? RunAs<NameOffsetMode::Rebase>(path, settings)
                                        : RunAs<NameOffsetMode::Repack>(path, settings);
}

// Runs `body` in a child process; returns its wait status.
int InChild(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    FlushAndExit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? resolved : path;
}

// The record file the font's attribute names ("" when there is no attribute).
std::string NamedRecordFile(const std::string& path) {
  char value[4096];
  const ssize_t length = ::getxattr(path.c_str(), engine::kRecordAttribute, value, sizeof value);
  if (length <= 0) return "";
  const std::string name(value, static_cast<std::size_t>(length));
  if (name[0] == '/') return name;
  const std::string real = RealPath(path);
  return real.substr(0, real.rfind('/') + 1) + name;
}

// Where the record of the font at `path` may be: the file its attribute names, or where the
// file system keeps no attributes a file of its own beside it or in the state folder.
std::vector<std::string> RecordPlaces(const std::string& path) {
  return {NamedRecordFile(path), engine::JournalBesideFont(RealPath(path)),
          engine::JournalInStateFolder(RealPath(path))};
}

// Whether the file system of `path` keeps extended attributes.
bool TakesAttributes(const std::string& path) {
  char value[1];
  return ::getxattr(path.c_str(), engine::kRecordAttribute, value, 0) >= 0 || errno != ENOTSUP;
}

// A record the next repair acts on: where the file system keeps attributes the font's attribute
// names it (a record file of the font's own that it does not name was left by a kill before the
// font was written, and the next commit that needs one replaces it).
bool RecordExists(const std::string& path) {
  if (!NamedRecordFile(path).empty()) return true;
  if (TakesAttributes(path)) return false;
  for (const std::string& place : RecordPlaces(path)) {
    if (!place.empty() && FileExists(place)) return true;
  }
  return false;
}

// A folder on ramfs, which keeps no extended attributes: records are files of their own there.
class NoAttributesDir {
 public:
  NoAttributesDir() {
    mounted_ = ::mount("ramfs", dir_.path().c_str(), "ramfs", 0, nullptr) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~NoAttributesDir() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  std::string File(std::string_view name) const { return dir_.File(name); }

 private:
  ScratchDir dir_;
  bool mounted_ = false;
  std::string error_;
};

// Each test keeps the per-user state folder in its own scratch folder.
class CommitSafety : public testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

  // Where a commit puts its record: the thread's reused record file named by the font's
  // attribute, a record file of the font's own named by it, and (on ramfs, where it can be
  // mounted) a record file of its own found by its name.
  struct Place {
    std::string label;
    std::string folder;
    bool own_record_file;
    bool attributes;
  };
  std::vector<Place> Places() {
    std::vector<Place> places = {{"reused record file", dir_.File(""), false, true},
                                 {"own record file", dir_.File(""), true, true}};
    if (no_attributes_.mounted()) {
      places.push_back({"no attributes", no_attributes_.File(""), false, false});
    } else {
      std::cerr << "note: cannot mount ramfs (" << no_attributes_.error()
                << "); the file system without attributes is not tested\n";
    }
    return places;
  }

  ScratchDir state_;
  ScratchDir dir_;
  NoAttributesDir no_attributes_;
};

struct Subject {
  std::string label;
  NameOffsetMode mode;
  std::string bytes;
  bool one_page = false;  // the repair's changes all lie in one page: one write, no record
};

// The first subjects' repairs are several positioned writes (a record with every commit); the
// last two are small fonts whose repair is one write within a page.
std::vector<Subject> Subjects() {
  std::vector<Subject> subjects;
  FontOptions gap;  // strings after a 4-byte gap: Rebase moves the start and every offset
  gap.storage_gap = 4;
  gap.checksums = Checksums::kWrong;
  gap.maxp_num_glyphs = 1;
  gap.is_fixed_pitch = 1;
  subjects.push_back({"builder_rebase", NameOffsetMode::Rebase, BuildFont(AcrossPages(gap)).bytes});
  FontOptions repack;  // stringOffset past strings stored back to back: Repack moves the start
  repack.checksums = Checksums::kZero;
  FontOptions repack_across = AcrossPages(repack);
  repack.string_offset = static_cast<std::uint16_t>(BuildFont(repack).storage_start + 4);
  repack_across.string_offset =
      static_cast<std::uint16_t>(BuildFont(repack_across).storage_start + 4);
  subjects.push_back({"builder_repack", NameOffsetMode::Repack, BuildFont(repack_across).bytes});
  if (FileExists(kRealFont)) {
    subjects.push_back({"BabelStoneHan_brand_copy", NameOffsetMode::Rebase,
                        MakeBrandCopy(ReadFileBytes(kRealFont))});
  }
  subjects.push_back(
      {"builder_rebase_one_page", NameOffsetMode::Rebase, BuildFont(gap).bytes, true});
  subjects.push_back(
      {"builder_repack_one_page", NameOffsetMode::Repack, BuildFont(repack).bytes, true});
  return subjects;
}

// Whether the commit of the subject's repair writes a record first.
bool TakesRecord(const Subject& subject, bool durable) {
  return durable || !subject.one_page;
}

// The font as an uninterrupted repair leaves it, and the number of steps of its commit.
struct Reference {
  std::string repaired;
  unsigned steps = 0;
};

Reference Uninterrupted(const Subject& subject, const std::string& path, bool durable,
                        bool own_record_file = false) {
  Reference reference;
  WriteFontFile(path, subject.bytes);
  Settings settings;
  settings.durable = durable;
  settings.own_record_file = own_record_file;
  settings.probe = [&reference](unsigned) {
    ++reference.steps;
    return true;
  };
  const RepairOutcome outcome = RunEngine(subject.mode, path, settings);
  EXPECT_TRUE(outcome.ok) << subject.label << ": " << outcome.error;
  EXPECT_TRUE(outcome.bytes_changed) << subject.label;
  reference.repaired = ReadFileBytes(path);
  EXPECT_FALSE(RecordExists(path));
  return reference;
}

// The runs of adjacent bytes in which two strings of equal length differ, as (start, end).
std::vector<std::pair<std::size_t, std::size_t>> DifferingRunSpans(const std::string& a,
                                                                   const std::string& b) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t at : DifferingBytes(a, b)) {
    if (runs.empty() || at != runs.back().second) {
      runs.push_back({at, at + 1});
    } else {
      runs.back().second = at + 1;
    }
  }
  return runs;
}

// The number of runs of adjacent bytes in which two strings of equal length differ.
std::size_t DifferingRuns(const std::string& a, const std::string& b) {
  return DifferingRunSpans(a, b).size();
}

// The number of positioned writes a commit makes: the runs that end in the 4 KiB page where a
// write starts go in one write.
std::size_t PageWrites(const std::string& a, const std::string& b) {
  std::size_t writes = 0;
  std::size_t page_end = 0;
  for (const auto& [start, end] : DifferingRunSpans(a, b)) {
    if (writes > 0 && end <= page_end) continue;
    ++writes;
    page_end = (start / 4096 + 1) * 4096;
  }
  return writes;
}

TEST_F(CommitSafety, TheCommitWritesTheChangedBytesOfAPageInOneWrite) {
  for (const Place& place : Places()) {
    for (const Subject& subject : Subjects()) {
      ASSERT_FALSE(subject.bytes.empty()) << subject.label;
      SCOPED_TRACE(subject.label + ", " + place.label);
      const std::string path = place.folder + "font.ttf";
      const bool recorded = TakesRecord(subject, /*durable=*/false);
      const Reference reference =
          Uninterrupted(subject, path, /*durable=*/false, place.own_record_file && recorded);
      const std::size_t writes = PageWrites(subject.bytes, reference.repaired);
      EXPECT_LT(writes, DifferingRuns(subject.bytes, reference.repaired));
      EXPECT_EQ(writes == 1, subject.one_page);
      // The record's write, the attribute that names it, one write per page of changed bytes,
      // and the attribute's removal (without attributes: the record file's removal);
      // checkSumAdjustment is written once, with its final value. A font's own record file
      // comes after the failed write of the reused one. A single write takes no record.
      const unsigned fixed = place.attributes ? 3 : 2;
      const unsigned recorded_steps =
          fixed + static_cast<unsigned>(writes) + (place.own_record_file ? 1 : 0);
      EXPECT_EQ(reference.steps, recorded ? recorded_steps : 1u);
      // With durability: the record's flush, the attribute's (or the record folder's), the
      // font's flush and the removal's; a record file of the font's own also has its folder
      // flushed.
      EXPECT_EQ(Uninterrupted(subject, path, /*durable=*/true, place.own_record_file).steps,
                recorded_steps + (place.own_record_file ? 5 : 4));
      EXPECT_EQ(ReadFileBytes(path), reference.repaired);
    }
  }
}

TEST_F(CommitSafety, KilledAtAnyStepTheNextRepairEndsAsAnUninterruptedOne) {
  for (const Place& place : Places()) {
    for (const Subject& subject : Subjects()) {
      for (bool durable : {false, true}) {
        // Without a record a record file of the font's own is not made either.
        if (place.own_record_file && !TakesRecord(subject, durable)) continue;
        SCOPED_TRACE(subject.label + ", " + place.label + (durable ? ", durable" : ""));
        const std::string path = place.folder + "font.ttf";
        const Reference reference = Uninterrupted(subject, path, durable, place.own_record_file);
        unsigned recovered = 0;
        for (unsigned k = 0; k < reference.steps; ++k) {
          WriteFontFile(path, subject.bytes);
          const int status = InChild([&] {
            Settings settings;
            settings.durable = durable;
            settings.own_record_file = place.own_record_file;
            settings.probe = [k](unsigned step) {
              if (step == k) FlushAndKill();
              return true;
            };
            RunEngine(subject.mode, path, settings);
          });
          ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << k;
          const std::string left = ReadFileBytes(path);
          const bool record = RecordExists(path);
          EXPECT_EQ(!NamedRecordFile(path).empty(), record && place.attributes);
          for (const std::string& where : RecordPlaces(path)) {
            if (where.empty() || !FileExists(where)) continue;
            const std::string name = where.substr(where.rfind('/') + 1);
            EXPECT_EQ(name[0], '.') << name;  // hidden
            EXPECT_NE(::fnmatch("*.ttf", name.c_str(), 0), 0) << name;
            EXPECT_NE(::fnmatch("*.TTF", name.c_str(), 0), 0) << name;
          }
          // Before the record there is no write; without a record the file is whole.
          if (!record) {
            EXPECT_TRUE(left == subject.bytes || left == reference.repaired);
          }

          // A check writes nothing and does not take a half-written file for a font.
          Settings check;
          check.dry_run = true;
          const RepairOutcome checked = RunEngine(subject.mode, path, check);
          EXPECT_EQ(ReadFileBytes(path), left) << "step " << k;
          EXPECT_EQ(RecordExists(path), record);
          if (record && left != subject.bytes) {
            EXPECT_FALSE(checked.ok) << "step " << k;
            EXPECT_EQ(checked.failure, FailureKind::kChangedDuringRepair);
          }

          const std::string named = NamedRecordFile(path);
          const RepairOutcome next = RunEngine(subject.mode, path);
          ASSERT_TRUE(next.ok) << "step " << k << ": " << next.error;
          EXPECT_EQ(next.recovered, record) << "step " << k;
          if (record) {
            EXPECT_FALSE(next.recovery.empty());
            ++recovered;
          }
          EXPECT_TRUE(ReadFileBytes(path) == reference.repaired) << "step " << k;
          EXPECT_FALSE(RecordExists(path)) << "step " << k;
          // The record file the font named is gone with its name: no process uses it.
          if (!named.empty()) {
            EXPECT_FALSE(FileExists(named)) << named;
          }
        }
        // A kill before the single write of a commit without a record leaves no record.
        if (TakesRecord(subject, durable)) {
          EXPECT_GT(recovered, 0u);
        } else {
          EXPECT_EQ(recovered, 0u);
        }
      }
    }
  }
}

TEST_F(CommitSafety, AFailedWriteOrFlushIsUndoneAndReportedAsItIs) {
  for (const Place& place : Places()) {
    for (const Subject& subject : Subjects()) {
      for (bool durable : {false, true}) {
        // Only step k fails, or every step from k on (so undoing fails too).
        for (bool from_k_on : {false, true}) {
          if (place.own_record_file && !TakesRecord(subject, durable)) continue;
          SCOPED_TRACE(subject.label + ", " + place.label + (durable ? ", durable" : "") +
                       (from_k_on ? ", from k" : ""));
          const std::string path = place.folder + "font.ttf";
          const Reference reference = Uninterrupted(subject, path, durable, place.own_record_file);
          unsigned left_as_it_was = 0;
          for (unsigned k = 0; k < reference.steps; ++k) {
            WriteFontFile(path, subject.bytes);
            Settings settings;
            settings.durable = durable;
            settings.own_record_file = place.own_record_file;
            settings.probe = [k, from_k_on](unsigned step) {
              return from_k_on ? step < k : step != k;
            };
            const RepairOutcome outcome = RunEngine(subject.mode, path, settings);
            const std::string left = ReadFileBytes(path);
            if (outcome.ok) {
              EXPECT_TRUE(left == reference.repaired) << "step " << k;
              EXPECT_FALSE(RecordExists(path));
            } else {
              EXPECT_EQ(outcome.failure, FailureKind::kWriteError) << outcome.error;
              EXPECT_FALSE(outcome.name_rewritten);
              if (!outcome.bytes_changed) {
                // "left as it was" only when it is.
                EXPECT_TRUE(left == subject.bytes) << "step " << k << ": " << outcome.error;
                EXPECT_NE(outcome.error.find("the file is as it was"), std::string::npos)
                    << outcome.error;
                ++left_as_it_was;
              } else {
                EXPECT_TRUE(RecordExists(path)) << outcome.error;
                EXPECT_NE(outcome.error.find("record"), std::string::npos) << outcome.error;
              }
            }
            const RepairOutcome next = RunEngine(subject.mode, path);
            ASSERT_TRUE(next.ok) << "step " << k << ": " << next.error;
            EXPECT_TRUE(ReadFileBytes(path) == reference.repaired) << "step " << k;
            EXPECT_FALSE(RecordExists(path));
          }
          // At the least every single write to the font failed and was undone.
          if (!from_k_on) {
            EXPECT_GE(left_as_it_was, PageWrites(subject.bytes, reference.repaired));
          }
        }
      }
    }
  }
}

// The names in a folder that begin like the reused record files.
std::vector<std::string> RecordFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(engine::kRecordFilePrefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// Which commits take a record: one of more than one positioned write, and every one with
// durability. A repair that is one write within a page, without durability, sets no attribute,
// makes no record file and writes the font once; it still first puts back what an interrupted
// earlier repair of the font left.
TEST_F(CommitSafety, OnlyCommitsOfSeveralWritesOrWithDurabilityTakeARecord) {
  for (const Place& place : Places()) {
    if (place.own_record_file) continue;
    for (const Subject& subject : Subjects()) {
      for (bool durable : {false, true}) {
        SCOPED_TRACE(subject.label + ", " + place.label + (durable ? ", durable" : ""));
        const std::string path = place.folder + "font.ttf";
        const Reference reference = Uninterrupted(subject, path, durable);
        WriteFontFile(path, subject.bytes);
        bool record_seen = false;
        Settings settings;
        settings.durable = durable;
        settings.probe = [&](unsigned) {
          record_seen = record_seen || RecordExists(path);
          return true;
        };
        const RepairOutcome outcome = RunEngine(subject.mode, path, settings);
        ASSERT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(record_seen, TakesRecord(subject, durable));
        EXPECT_TRUE(ReadFileBytes(path) == reference.repaired);
        EXPECT_FALSE(RecordExists(path));
      }
      if (!subject.one_page) continue;
      // A thread that repairs only such fonts makes no record file in their folder (the one
      // there is this thread's, from the repairs above).
      const std::vector<std::string> files_before = RecordFilesIn(place.folder);
      std::thread worker([&] {
        for (const char* name : {"a.ttf", "b.ttf"}) {
          const std::string path = place.folder + name;
          WriteFontFile(path, subject.bytes);
          EXPECT_TRUE(RunEngine(subject.mode, path).ok);
          EXPECT_EQ(RecordFilesIn(place.folder), files_before) << name;
          std::filesystem::remove(path);
        }
      });
      worker.join();
      // An interrupted durable repair left a record (and written bytes): a repair without
      // durability puts them back first, then writes its one page.
      const std::string path = place.folder + "font.ttf";
      const Reference durable_reference = Uninterrupted(subject, path, /*durable=*/true);
      unsigned recovered = 0;
      for (unsigned k = 0; k < durable_reference.steps; ++k) {
        WriteFontFile(path, subject.bytes);
        InChild([&] {
          Settings settings;
          settings.durable = true;
          settings.probe = [k](unsigned step) {
            if (step == k) FlushAndKill();
            return true;
          };
          RunEngine(subject.mode, path, settings);
        });
        if (!RecordExists(path) || ReadFileBytes(path) == subject.bytes) continue;
        const RepairOutcome next = RunEngine(subject.mode, path);
        ASSERT_TRUE(next.ok) << "step " << k << ": " << next.error;
        EXPECT_TRUE(next.recovered) << "step " << k;
        EXPECT_TRUE(ReadFileBytes(path) == durable_reference.repaired) << "step " << k;
        EXPECT_FALSE(RecordExists(path)) << "step " << k;
        ++recovered;
      }
      EXPECT_GT(recovered, 0u);
    }
  }
}

// A commit without a record relies on the kernel: a write within one page is made whole or not
// at all when the process is killed. Processes repairing such fonts one after another are
// killed at random moments; every font is then the original or the repaired one.
TEST_F(CommitSafety, KilledAtRandomMomentsSinglePageRepairsLeaveNoFontHalfWritten) {
  for (const Subject& subject : Subjects()) {
    if (!subject.one_page) continue;
    SCOPED_TRACE(subject.label);
    const Reference reference = Uninterrupted(subject, dir_.File("reference.ttf"), false);
    constexpr int kFonts = 40;
    std::vector<std::string> paths;
    for (int i = 0; i < kFonts; ++i) paths.push_back(dir_.File("f" + std::to_string(i) + ".ttf"));
    // How long the repairs take uninterrupted: the kills fall within that time.
    for (const std::string& path : paths) WriteFontFile(path, subject.bytes);
    const auto start = std::chrono::steady_clock::now();
    InChild([&] {
      for (const std::string& path : paths) RunEngine(subject.mode, path);
    });
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    std::srand(7);
    int repaired = 0, original = 0;
    for (int round = 0; round < 60; ++round) {
      for (const std::string& path : paths) WriteFontFile(path, subject.bytes);
      const pid_t pid = ::fork();
      if (pid == 0) {
        for (const std::string& path : paths) RunEngine(subject.mode, path);
        FlushAndExit(0);
      }
      ::usleep(static_cast<useconds_t>(std::rand() % std::max<long long>(span, 1)));
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      for (const std::string& path : paths) {
        const std::string left = ReadFileBytes(path);
        ASSERT_TRUE(left == subject.bytes || left == reference.repaired)
            << path << " in round " << round;
        EXPECT_FALSE(RecordExists(path));
        (left == subject.bytes ? original : repaired) += 1;
      }
    }
    // The kills fell between the first repair and the last.
    EXPECT_GT(repaired, 0);
    EXPECT_GT(original, 0);
  }
}

// A thread makes one record file in the folder of the fonts it repairs and writes every record
// into it; no font names it after its repair, and it goes when the thread ends.
TEST_F(CommitSafety, AThreadReusesOneRecordFileAndRemovesItWhenItEnds) {
  const Subject subject = Subjects()[0];
  std::thread worker([&] {
    for (int round = 0; round < 2; ++round) {
      for (const char* name : {"a.ttf", "b.ttf", "c.ttf"}) {
        const std::string path = dir_.File(name);
        WriteFontFile(path, subject.bytes);
        const RepairOutcome outcome = RunEngine(subject.mode, path);
        EXPECT_TRUE(outcome.ok) << outcome.error;
        EXPECT_TRUE(outcome.bytes_changed);
        EXPECT_EQ(NamedRecordFile(path), "");
      }
      EXPECT_EQ(RecordFilesIn(dir_.path()).size(), 1u);
    }
    // Another folder: the file of the first goes, one is made in the second.
    const std::string other = state_.path() + "/font.ttf";
    WriteFontFile(other, subject.bytes);
    EXPECT_TRUE(RunEngine(subject.mode, other).ok);
    EXPECT_EQ(RecordFilesIn(dir_.path()).size(), 0u);
    EXPECT_EQ(RecordFilesIn(state_.path()).size(), 1u);
  });
  worker.join();
  EXPECT_EQ(RecordFilesIn(dir_.path()).size(), 0u);
  EXPECT_EQ(RecordFilesIn(state_.path()).size(), 0u);
}

// A font named by a path relative to the working folder: its record goes into the folder the
// path names when it is repaired, and the record and the messages give its full host path, also
// after the working folder changed and the same relative folder names another folder.
TEST_F(CommitSafety, RelativePathsFollowTheWorkingFolder) {
  const Subject subject = Subjects()[0];
  ScratchDir first, second;
  for (const ScratchDir* top : {&first, &second}) {
    ASSERT_EQ(::mkdir((top->path() + "/fonts").c_str(), 0700), 0);
  }
  const std::string in_first = first.path() + "/fonts/font.ttf";
  const std::string in_second = second.path() + "/fonts/font.ttf";
  const std::string other_in_second = second.path() + "/fonts/other.ttf";
  const std::string second_folder = RealPath(second.path() + "/fonts");
  const Reference reference = Uninterrupted(subject, in_second, false);
  // In a child: repairs fonts/font.ttf in the first folder, then fonts/other.ttf and
  // fonts/font.ttf in the second with `settings`, and ends with `after(outcome)`.
  auto run = [&](const Settings& settings, const std::function<int(const RepairOutcome&)>& after) {
    WriteFontFile(in_first, subject.bytes);
    WriteFontFile(in_second, subject.bytes);
    WriteFontFile(other_in_second, subject.bytes);
    return InChild([&] {
      if (::chdir(first.path().c_str()) != 0 || !RunEngine(subject.mode, "fonts/font.ttf").ok ||
          ::chdir(second.path().c_str()) != 0 || !RunEngine(subject.mode, "fonts/other.ttf").ok) {
        FlushAndExit(5);
      }
      FlushAndExit(after(RunEngine(subject.mode, "fonts/font.ttf", settings)));
    });
  };
  unsigned named_records = 0;
  for (unsigned k = 0; k < reference.steps; ++k) {
    Settings settings;
    settings.probe = [k](unsigned step) {
      if (step == k) FlushAndKill();
      return true;
    };
    const int status = run(settings, [](const RepairOutcome&) { return 6; });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << k;
    EXPECT_TRUE(ReadFileBytes(in_first) == reference.repaired) << "step " << k;
    EXPECT_TRUE(ReadFileBytes(other_in_second) == reference.repaired) << "step " << k;
    // The thread's record file left the first folder when the thread moved to the second.
    EXPECT_EQ(RecordFilesIn(first.path() + "/fonts").size(), 0u) << "step " << k;
    const std::string named = NamedRecordFile(in_second);
    if (!named.empty()) {
      ++named_records;
      ASSERT_TRUE(FileExists(named)) << "step " << k << ": " << named;
      engine::JournalRecord record;
      ASSERT_TRUE(engine::DecodeJournal(ReadFileBytes(named), record)) << "step " << k;
      EXPECT_EQ(record.font_path, RealPath(in_second)) << "step " << k;
    }
    const RepairOutcome next = RunEngine(subject.mode, in_second);
    ASSERT_TRUE(next.ok) << "step " << k << ": " << next.error;
    EXPECT_EQ(next.recovered, !named.empty()) << "step " << k;
    EXPECT_TRUE(ReadFileBytes(in_second) == reference.repaired) << "step " << k;
    EXPECT_FALSE(RecordExists(in_second)) << "step " << k;
  }
  EXPECT_GT(named_records, 0u);

  // The attribute cannot be removed (the last step): the message names the record by its full
  // host path, and the next repair puts the old bytes back from it.
  Settings last;
  last.probe = [&reference](unsigned step) { return step + 1 != reference.steps; };
  const std::string expected = second_folder + "/" + std::string(engine::kRecordFilePrefix);
  const int status = run(last, [&expected](const RepairOutcome& outcome) {
    return !outcome.ok && outcome.error.find("its record " + expected) != std::string::npos ? 0 : 7;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(NamedRecordFile(in_second).rfind(expected, 0), 0u);
  const RepairOutcome next = RunEngine(subject.mode, in_second);
  ASSERT_TRUE(next.ok) << next.error;
  EXPECT_TRUE(next.recovered);
  EXPECT_TRUE(ReadFileBytes(in_second) == reference.repaired);
}

// A font named through a link to its folder, and the link pointed at another folder before the
// same thread's next repair by the same path: the record goes beside the font the path names now.
TEST_F(CommitSafety, AFolderLinkPointedElsewhereTakesTheRecordAlong) {
  const Subject subject = Subjects()[0];
  ScratchDir first, second, links;
  const std::string link = links.File("fonts");
  const std::string in_first = first.File("font.ttf");
  const std::string in_second = second.File("font.ttf");
  const Reference reference = Uninterrupted(subject, in_second, false);
  WriteFontFile(in_first, subject.bytes);
  WriteFontFile(in_second, subject.bytes);
  ASSERT_EQ(::symlink(first.path().c_str(), link.c_str()), 0);
  const int status = InChild([&] {
    if (!RunEngine(subject.mode, link + "/font.ttf").ok) FlushAndExit(5);
    if (::unlink(link.c_str()) != 0 || ::symlink(second.path().c_str(), link.c_str()) != 0) {
      FlushAndExit(6);
    }
    Settings settings;
    settings.probe = [&](unsigned step) {
      if (step + 1 == reference.steps) FlushAndKill();  // the record stands, the font written
      return true;
    };
    RunEngine(subject.mode, link + "/font.ttf", settings);
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_TRUE(ReadFileBytes(in_first) == reference.repaired);
  EXPECT_FALSE(RecordExists(in_first));
  EXPECT_EQ(RecordFilesIn(first.path()).size(), 0u);
  const std::string named = NamedRecordFile(in_second);
  ASSERT_EQ(named.rfind(RealPath(second.path()) + "/", 0), 0u) << named;
  engine::JournalRecord record;
  ASSERT_TRUE(engine::DecodeJournal(ReadFileBytes(named), record));
  EXPECT_EQ(record.font_path, RealPath(in_second));
  const RepairOutcome next = RunEngine(subject.mode, in_second);
  ASSERT_TRUE(next.ok) << next.error;
  EXPECT_TRUE(next.recovered);
  EXPECT_TRUE(ReadFileBytes(in_second) == reference.repaired);
}

// The dialog programs are single-threaded and end on SIGTERM, SIGHUP (the terminal closed),
// SIGINT and SIGQUIT through the terminal's restoring handlers; SIGPIPE ends a program that
// writes to a closed pipe. Sent during the commit, each ends the process only after it.
TEST_F(CommitSafety, ASignalDuringTheCommitEndsTheProcessAfterIt) {
  const Subject subject = Subjects()[0];
  const std::string path = dir_.File("font.ttf");
  const Reference reference = Uninterrupted(subject, path, false);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) {
    for (unsigned k : {1u, reference.steps / 2, reference.steps - 1}) {
      WriteFontFile(path, subject.bytes);
      const int status = InChild([&] {
        if (sig != SIGPIPE) platform::terminal::InstallSignalRestore();
        Settings settings;
        settings.probe = [k, sig](unsigned step) {
          if (step == k) {
            FlushCoverage();
            ::kill(::getpid(), sig);
          }
          return true;
        };
        RunEngine(subject.mode, path, settings);
        FlushAndExit(3);  // not reached: the signal ends the process once the commit is over
      });
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " at " << k;
      EXPECT_TRUE(ReadFileBytes(path) == reference.repaired) << sig << " at " << k;
      EXPECT_FALSE(RecordExists(path));
    }
  }
}

// Sets this process's file size limit (ulimit -f), the soft one only: the writes of the coverage
// counts (FlushCoverage) may go past it.
bool LimitFileSize(rlim_t limit) {
  struct rlimit small {};
  if (::getrlimit(RLIMIT_FSIZE, &small) != 0) return false;
  small.rlim_cur = limit;
  return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
}

// Past the file size limit (ulimit -f) a write fails with EFBIG and raises SIGXFSZ, which would
// end the process: the commit takes the signal back, undoes its writes and reports the error.
TEST_F(CommitSafety, AWritePastTheFileSizeLimitIsUndoneAndTheProcessGoesOn) {
  const Subject subject = Subjects()[0];
  const std::string path = dir_.File("font.ttf");
  const Reference reference = Uninterrupted(subject, path, false);
  const SfntView view = ReadSfnt(subject.bytes);
  const std::size_t limit = view.Find("post")->offset + 12;  // isFixedPitch (1 -> 0) past it
  WriteFontFile(path, subject.bytes);
  const int status = InChild([&] {
    if (!LimitFileSize(limit)) FlushAndExit(4);
    const RepairOutcome outcome = RunEngine(subject.mode, path);
    const bool as_reported = !outcome.ok && !outcome.bytes_changed &&
                             outcome.error.find("File too large") != std::string::npos &&
                             outcome.error.find("the file is as it was") != std::string::npos;
    FlushAndExit(as_reported ? 0 : 5);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(path), subject.bytes);
  EXPECT_FALSE(RecordExists(path));
  EXPECT_TRUE(RunEngine(subject.mode, path).ok);
  EXPECT_TRUE(ReadFileBytes(path) == reference.repaired);
}

// A commit without a record whose one write reached the file in part (past the file size limit)
// and whose undoing fails too makes the record then: the next repair puts the bytes back. Where
// no record can be made either, the report says the file is half-written.
TEST_F(CommitSafety, AHalfMadeSinglePageWriteThatCannotBeUndoneGetsItsRecordAfterwards) {
  const Subject subject = Subjects()[Subjects().size() - 2];
  ASSERT_TRUE(subject.one_page);
  const std::string path = dir_.File("font.ttf");
  const Reference reference = Uninterrupted(subject, path, false);
  const SfntView view = ReadSfnt(subject.bytes);
  const std::size_t limit = view.Find("post")->offset + 12;  // isFixedPitch (1 -> 0) past it
  for (bool record_fails : {false, true}) {
    SCOPED_TRACE(record_fails ? "no record either" : "record made");
    WriteFontFile(path, subject.bytes);
    const int status = InChild([&] {
      if (!LimitFileSize(limit)) FlushAndExit(4);
      Settings settings;
      // Step 0 is the write, step 1 the undoing; then the record's write.
      settings.probe = [record_fails](unsigned step) {
        return step != 1 && !(record_fails && step > 1);
      };
      const RepairOutcome outcome = RunEngine(subject.mode, path, settings);
      const bool as_reported =
          !outcome.ok && outcome.bytes_changed && outcome.failure == FailureKind::kWriteError &&
          outcome.error.find("half-written") != std::string::npos &&
          outcome.error.find(record_fails
                                 ? "no record of them could be made"
                                 : "lets the next repair put it back") != std::string::npos;
      FlushAndExit(as_reported ? 0 : 5);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string half = ReadFileBytes(path);
    EXPECT_NE(half, subject.bytes);
    EXPECT_NE(half, reference.repaired);
    EXPECT_EQ(RecordExists(path), !record_fails);
    if (record_fails) continue;
    const RepairOutcome next = RunEngine(subject.mode, path);
    ASSERT_TRUE(next.ok) << next.error;
    EXPECT_TRUE(next.recovered);
    EXPECT_TRUE(ReadFileBytes(path) == reference.repaired);
    EXPECT_FALSE(RecordExists(path));
  }
}

// A SIGXFSZ that was blocked and pending before the commit is not the commit's to take back: it
// is still pending after it.
TEST_F(CommitSafety, ASignalPendingBeforeTheCommitStaysPending) {
  const Subject subject = Subjects()[0];
  const std::string path = dir_.File("font.ttf");
  const Reference reference = Uninterrupted(subject, path, false);
  WriteFontFile(path, subject.bytes);
  const int status = InChild([&] {
    sigset_t xfsz;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    ::sigprocmask(SIG_BLOCK, &xfsz, nullptr);
    ::kill(::getpid(), SIGXFSZ);
    const RepairOutcome outcome = RunEngine(subject.mode, path);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    FlushAndExit(!outcome.ok ? 5 : sigismember(&pending, SIGXFSZ) == 1 ? 0 : 6);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(ReadFileBytes(path) == reference.repaired);
}

// Putting the old bytes back can fail too (here past the file size limit, with EFBIG and a
// SIGXFSZ that is taken back): the repair says the file is still half-written and keeps the
// record, and the next repair puts the bytes back and repairs the file.
TEST_F(CommitSafety, ARollBackThatCannotWriteKeepsTheRecordForTheNextRepair) {
  const Subject subject = Subjects()[0];
  const std::string path = dir_.File("font.ttf");
  const Reference reference = Uninterrupted(subject, path, false);
  WriteFontFile(path, subject.bytes);
  const int killed = InChild([&] {
    Settings settings;
    settings.probe = [&](unsigned step) {
      if (step + 1 == reference.steps) FlushAndKill();  // every write made, the record stands
      return true;
    };
    RunEngine(subject.mode, path, settings);
  });
  ASSERT_TRUE(WIFSIGNALED(killed));
  const std::string half = ReadFileBytes(path);
  ASSERT_TRUE(RecordExists(path));
  ASSERT_NE(half, subject.bytes);
  const int status = InChild([&] {
    if (!LimitFileSize(1)) FlushAndExit(4);
    const RepairOutcome outcome = RunEngine(subject.mode, path);
    const bool as_reported = !outcome.ok && outcome.bytes_changed &&
                             outcome.failure == FailureKind::kWriteError &&
                             outcome.error.find("still half-written") != std::string::npos;
    FlushAndExit(as_reported ? 0 : 5);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(path), half);
  EXPECT_TRUE(RecordExists(path));
  const RepairOutcome next = RunEngine(subject.mode, path);
  ASSERT_TRUE(next.ok) << next.error;
  EXPECT_TRUE(next.recovered);
  EXPECT_TRUE(ReadFileBytes(path) == reference.repaired);
  EXPECT_FALSE(RecordExists(path));
}

// Holds a lock of its own open file description on `path`, as another process would.
class OtherHolder {
 public:
  OtherHolder(const std::string& path, short type) : fd_(::open(path.c_str(), O_RDWR)) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    ok_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~OtherHolder() { Release(); }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = false;
};

TEST_F(CommitSafety, ASecondRepairWaitsABoundedTimeThenFailsAsBusy) {
  const Subject subject = Subjects()[0];
  const std::string path = dir_.File("font.ttf");
  WriteFontFile(path, subject.bytes);
  Settings short_wait;
  short_wait.lock_wait = std::chrono::milliseconds(200);
  Settings check = short_wait;
  check.dry_run = true;
  {
    OtherHolder repairing(path, F_WRLCK);
    ASSERT_TRUE(repairing.ok());
    const auto start = std::chrono::steady_clock::now();
    const RepairOutcome busy = RunEngine(subject.mode, path, short_wait);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_FALSE(busy.ok);
    EXPECT_EQ(busy.failure, FailureKind::kBusy);
    EXPECT_EQ(busy.error, "the file is being repaired by another process");
    EXPECT_FALSE(busy.bytes_changed);
    EXPECT_EQ(RunEngine(subject.mode, path, check).failure, FailureKind::kBusy);
  }
  {
    // Checks share the file with each other, not with a repair.
    OtherHolder checking(path, F_RDLCK);
    ASSERT_TRUE(checking.ok());
    EXPECT_TRUE(RunEngine(subject.mode, path, check).ok);
    EXPECT_EQ(RunEngine(subject.mode, path, short_wait).failure, FailureKind::kBusy);
  }
  EXPECT_EQ(ReadFileBytes(path), subject.bytes);
  {
    // A repair that ends within the wait lets the next one go on.
    auto repairing = std::make_unique<OtherHolder>(path, F_WRLCK);
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      repairing->Release();
    });
    const RepairOutcome outcome = RunEngine(subject.mode, path);
    release.join();
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_TRUE(outcome.bytes_changed);
  }
}

TEST_F(CommitSafety, RepairsOfOneFileFromSeveralProcessesNeverInterleave) {
  for (const Subject& subject : Subjects()) {
    if (subject.bytes.size() > (1 << 20)) continue;  // small fonts: many rounds
    SCOPED_TRACE(subject.label);
    const std::string path = dir_.File("font.ttf");
    const Reference reference = Uninterrupted(subject, path, false);
    constexpr int kProcesses = 4;
    for (int round = 0; round < 25; ++round) {
      WriteFontFile(path, subject.bytes);
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      std::vector<pid_t> children;
      for (int c = 0; c < kProcesses; ++c) {
        const pid_t pid = ::fork();
        if (pid == 0) {
          ::close(ready[1]);
          char go;
          if (::read(ready[0], &go, 1) != 0) FlushAndExit(9);  // all start when the pipe closes
          const RepairOutcome outcome = RunEngine(subject.mode, path);
          FlushAndExit(!outcome.ok ? (outcome.failure == FailureKind::kBusy ? 2 : 3)
                                   : (outcome.bytes_changed ? 0 : 1));
        }
        children.push_back(pid);
      }
      ::close(ready[0]);
      ::close(ready[1]);
      int repaired = 0;
      for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 3) << "round " << round;
        EXPECT_NE(WEXITSTATUS(status), 9);
        if (WEXITSTATUS(status) == 0) ++repaired;
      }
      // One repaired the font; the others found it repaired (or waited in vain).
      EXPECT_EQ(repaired, 1) << "round " << round;
      EXPECT_TRUE(ReadFileBytes(path) == reference.repaired) << "round " << round;
    }
  }
}

// Writes one byte in place, as another program would.
bool WriteByte(const std::string& path, std::size_t at, char byte) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  const bool ok = fd >= 0 && ::pwrite(fd, &byte, 1, static_cast<off_t>(at)) == 1;
  if (fd >= 0) ::close(fd);
  return ok;
}

// The read buffer is taken after the naming step and before the sums: an allocator that
// changes the file there stands for another program changing it during the repair.
std::function<void()> DuringTheRepair;
void* ChangingAllocator(std::size_t size) {
  if (DuringTheRepair) DuringTheRepair();
  return std::malloc(size);
}

TEST_F(CommitSafety, AFileThatChangesUnderTheRepairFailsBeforeAnyWrite) {
  const Subject subject = Subjects()[0];
  const std::string path = dir_.File("font.ttf");
  const std::string other = dir_.File("other.ttf");
  struct Case {
    const char* label;
    std::function<void()> change;
    std::function<std::string()> expected;  // the file at `path` afterwards
  };
  const std::string bytes = subject.bytes;
  const SfntView view = ReadSfnt(bytes);
  const std::size_t pitch = view.Find("post")->offset + 15;
  ASSERT_EQ(bytes[pitch], '\x01');
  const Case cases[] = {
      {"shrinks", [&] { ASSERT_EQ(::truncate(path.c_str(), 200), 0); },
       [&] { return bytes.substr(0, 200); }},
      {"grows",
       [&] {
         std::FILE* file = std::fopen(path.c_str(), "ab");
         std::fputs("tail", file);
         std::fclose(file);
       },
       [&] { return bytes + "tail"; }},
      {"is replaced", [&] { ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0); },
       [&] { return bytes; }},
      // Same file, same size: only the bytes under a field the repair writes differ from those
      // it read (isFixedPitch 1 -> 2), and the commit's read-back finds them.
      {"changes a byte that the repair writes",
       [&] { ASSERT_TRUE(WriteByte(path, pitch, '\x02')); },
       [&] { return std::string(bytes).replace(pitch, 1, 1, '\x02'); }},
  };
  for (const Case& c : cases) {
    WriteFontFile(path, bytes);
    WriteFontFile(other, bytes);
    DuringTheRepair = c.change;
    engine::RebaseEngine repair;
    repair.SetConsole(nullptr);
    repair.SetBufferAllocator(ChangingAllocator);
    const RepairOutcome outcome = repair.RepairFont(path);
    DuringTheRepair = nullptr;
    EXPECT_FALSE(outcome.ok) << c.label;
    EXPECT_EQ(outcome.failure, FailureKind::kChangedDuringRepair) << c.label << outcome.error;
    EXPECT_NE(outcome.error.find("nothing was written"), std::string::npos) << outcome.error;
    EXPECT_FALSE(outcome.bytes_changed) << c.label;
    EXPECT_TRUE(ReadFileBytes(path) == c.expected()) << c.label;
    EXPECT_FALSE(RecordExists(path));
  }
}

// Writes a record for the font at `path` as an interrupted repair would have left it: a file
// beside the font, named by the font's attribute where the file system keeps attributes.
void LeaveRecordBytes(const std::string& path, const std::string& bytes, bool attributes) {
  const std::string beside = engine::JournalBesideFont(RealPath(path));
  WriteFontFile(beside, bytes);
  if (attributes) {
    const std::string name = beside.substr(beside.rfind('/') + 1);
    ASSERT_EQ(::setxattr(path.c_str(), engine::kRecordAttribute, name.data(), name.size(), 0), 0)
        << std::strerror(errno);
  }
}

void LeaveRecord(const std::string& path, const engine::JournalRecord& record, bool attributes) {
  LeaveRecordBytes(path, engine::EncodeJournal(record), attributes);
}

engine::FileIdentity IdentityOf(const std::string& path) {
  struct stat status;
  ::stat(path.c_str(), &status);
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size)};
}

TEST_F(CommitSafety, RecordsThatDoNotFitTheFileAreNeverApplied) {
  for (const Place& place : Places()) {
    if (place.own_record_file) continue;  // the same as the reused one: a file with a name
    SCOPED_TRACE(place.label);
    const Subject subject = Subjects()[0];
    const std::string path = place.folder + "font.ttf";
    const Reference reference = Uninterrupted(subject, path, false);
    // A half-written file: the first changed run written, the rest not.
    engine::JournalRecord record;
    record.identity = IdentityOf(path);
    record.identity.size = subject.bytes.size();
    record.font_path = RealPath(path);
    for (std::size_t at : DifferingBytes(subject.bytes, reference.repaired)) {
      record.runs.push_back({at, subject.bytes.substr(at, 1), reference.repaired.substr(at, 1)});
    }
    std::string half = subject.bytes;
    half[record.runs[0].position] = record.runs[0].after[0];

    // Made for another file: the file is left alone, and so is the record.
    WriteFontFile(path, half);
    engine::JournalRecord stranger = record;
    stranger.identity.inode += 1;
    LeaveRecord(path, stranger, place.attributes);
    RepairOutcome outcome = RunEngine(subject.mode, path);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.failure, FailureKind::kChangedDuringRepair);
    EXPECT_NE(outcome.error.find("another file"), std::string::npos) << outcome.error;
    EXPECT_EQ(ReadFileBytes(path), half);
    EXPECT_TRUE(RecordExists(path));

    // Bytes that are neither before nor after: something else wrote there.
    engine::JournalRecord foreign = record;
    foreign.runs[1].before = "\x01";
    foreign.runs[1].after = "\x02";
    if (half[foreign.runs[1].position] == '\x01' || half[foreign.runs[1].position] == '\x02') {
      foreign.runs[1].before = "\x03";
    }
    LeaveRecord(path, foreign, place.attributes);
    outcome = RunEngine(subject.mode, path);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("does not match the file"), std::string::npos) << outcome.error;
    EXPECT_EQ(ReadFileBytes(path), half);

    const std::string whole = engine::EncodeJournal(record);
    if (place.attributes) {
      // The attribute names a record only once it is whole: one cut short since, a missing
      // one, or a name that is no record file's leave the file alone.
      const std::string cut = whole.substr(0, whole.size() / 2);
      for (const char* name : {"cut short", "missing", "no record file"}) {
        SCOPED_TRACE(name);
        WriteFontFile(path, half);
        LeaveRecordBytes(path, cut, true);
        const std::string named = NamedRecordFile(path);
        std::string value;
        if (std::string_view(name) == "missing") {
          ASSERT_EQ(std::remove(named.c_str()), 0);
        }
        if (std::string_view(name) == "no record file") {
          value = "../font.ttf";
          ASSERT_EQ(
              ::setxattr(path.c_str(), engine::kRecordAttribute, value.data(), value.size(), 0), 0);
        }
        outcome = RunEngine(subject.mode, path);
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.bytes_changed);
        EXPECT_NE(outcome.error.find(engine::kRecordAttribute), std::string::npos) << outcome.error;
        EXPECT_EQ(ReadFileBytes(path), half);
        EXPECT_TRUE(RecordExists(path));
        Settings check;
        check.dry_run = true;
        EXPECT_FALSE(RunEngine(subject.mode, path, check).ok);
        ASSERT_EQ(::removexattr(path.c_str(), engine::kRecordAttribute), 0);
        std::remove(named.c_str());
      }
    } else {
      // A record cut short was never finished, so nothing followed it: removed, the repair
      // goes on.
      WriteFontFile(path, subject.bytes);
      LeaveRecordBytes(path, whole.substr(0, whole.size() / 2), false);
      outcome = RunEngine(subject.mode, path);
      ASSERT_TRUE(outcome.ok) << outcome.error;
      EXPECT_TRUE(outcome.recovered);
      EXPECT_NE(outcome.recovery.find("unfinished"), std::string::npos) << outcome.recovery;
      EXPECT_TRUE(ReadFileBytes(path) == reference.repaired);
      EXPECT_FALSE(RecordExists(path));
    }

    // The matching record: the repair rolls back, then repairs, and says so.
    WriteFontFile(path, half);
    LeaveRecord(path, record, place.attributes);
    Settings check;
    check.dry_run = true;
    outcome = RunEngine(subject.mode, path, check);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.bytes_changed);  // a repair would change it
    EXPECT_NE(outcome.error.find("half-written"), std::string::npos) << outcome.error;
    EXPECT_EQ(ReadFileBytes(path), half);
    outcome = RunEngine(subject.mode, path);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_TRUE(outcome.recovered);
    EXPECT_NE(outcome.recovery.find("put back"), std::string::npos) << outcome.recovery;
    EXPECT_NE(engine::DescribeOutcome(outcome).find("interrupted repair"), std::string::npos);
    EXPECT_TRUE(ReadFileBytes(path) == reference.repaired);
    EXPECT_FALSE(RecordExists(path));
    EXPECT_FALSE(FileExists(engine::JournalBesideFont(RealPath(path))));
  }
}

// Where a record file of the font's own goes when the font's folder takes none: under
// $XDG_STATE_HOME when that is an absolute path, else under ~/.local/state, else nowhere; one
// name per font path, never a pattern such as *.ttf.
TEST(CommitSafetyStateFolder, IsTheXdgStateHomeElseTheHomeFoldersLocalState) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"XDG_STATE_HOME", "HOME"}) {
    const char* value = std::getenv(name);
    saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
  }
  struct Case {
    const char* xdg;   // null: unset
    const char* home;  // null: unset
    const char* folder;
  };
  for (const Case& c : {Case{"/state", "/home/u", "/state/ttfrefit/"},
                        Case{"relative/state", "/home/u", "/home/u/.local/state/ttfrefit/"},
                        Case{nullptr, "/home/u", "/home/u/.local/state/ttfrefit/"},
                        Case{nullptr, "relative", ""}, Case{nullptr, nullptr, ""}}) {
    for (const auto& [name, value] :
         {std::pair{"XDG_STATE_HOME", c.xdg}, std::pair{"HOME", c.home}}) {
      if (value) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
    const std::string a = engine::JournalInStateFolder("/fonts/a.ttf");
    const std::string b = engine::JournalInStateFolder("/fonts/b.ttf");
    if (std::string_view(c.folder).empty()) {
      EXPECT_EQ(a, "") << (c.home ? c.home : "no HOME");
      continue;
    }
    EXPECT_EQ(a.rfind(c.folder, 0), 0u) << a;
    EXPECT_EQ(a.substr(a.size() - 14), ".refit-journal") << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a, engine::JournalInStateFolder("/fonts/a.ttf"));
    EXPECT_NE(::fnmatch("*.ttf", a.c_str(), 0), 0) << a;
  }
  for (const Saved& s : saved) {
    if (s.value) {
      ::setenv(s.name, s.value->c_str(), 1);
    } else {
      ::unsetenv(s.name);
    }
  }
}

// What something at a record's place that is not the font's record may make a repair do: never
// put its bytes into the font. A check writes nothing; a repair leaves the font as it was and
// says why (naming `named`), or repairs it as if nothing were there.
void ExpectNeverActedOn(const Subject& subject, const std::string& path,
                        const std::string& repaired, const std::string& named) {
  Settings check;
  check.dry_run = true;
  RunEngine(subject.mode, path, check);
  EXPECT_EQ(ReadFileBytes(path), subject.bytes);
  const RepairOutcome outcome = RunEngine(subject.mode, path);
  if (outcome.ok) {
    EXPECT_FALSE(outcome.recovered) << outcome.recovery;
    EXPECT_TRUE(ReadFileBytes(path) == repaired);
  } else {
    EXPECT_FALSE(outcome.bytes_changed);
    EXPECT_EQ(ReadFileBytes(path), subject.bytes);
    EXPECT_NE(outcome.error.find(named), std::string::npos) << outcome.error;
  }
}

// An attribute longer than any name of a record (one that someone else set) cannot be read
// whole, and is never taken for a record's name.
TEST_F(CommitSafety, AnAttributeTooLongForARecordNameIsNeverActedOn) {
  ScratchDir mount_point;
  // tmpfs takes attribute values longer than a block of ext4 does.
  if (::mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount_point.path()};
  const Subject subject = Subjects()[0];
  const std::string path = mount_point.path() + "/font.ttf";
  const Reference reference = Uninterrupted(subject, path, false);
  WriteFontFile(path, subject.bytes);
  const std::string value(5000, '.');
  if (::setxattr(path.c_str(), engine::kRecordAttribute, value.data(), value.size(), 0) != 0) {
    GTEST_SKIP() << "this tmpfs takes no attribute of 5000 bytes: " << std::strerror(errno);
  }
  ExpectNeverActedOn(subject, path, reference.repaired, engine::kRecordAttribute);
}

// Without attributes a record is found by its name beside the font. A folder there, or a link
// there to a record that would put other bytes into the font, is never read as the font's record.
TEST_F(CommitSafety, WithoutAttributesSomethingElseAtTheRecordsNameIsNeverActedOn) {
  for (const Place& place : Places()) {
    if (place.attributes) continue;
    const Subject subject = Subjects()[0];
    const std::string path = place.folder + "font.ttf";
    const Reference reference = Uninterrupted(subject, path, false);
    WriteFontFile(path, subject.bytes);
    const std::string beside = engine::JournalBesideFont(RealPath(path));
    engine::JournalRecord record;
    record.identity = IdentityOf(path);
    record.font_path = RealPath(path);
    record.runs.push_back({40, "FORG", subject.bytes.substr(40, 4)});
    const std::string elsewhere = state_.File("record");
    WriteFontFile(elsewhere, engine::EncodeJournal(record));
    for (const char* what : {"a folder", "a link"}) {
      SCOPED_TRACE(what);
      WriteFontFile(path, subject.bytes);
      if (std::string_view(what) == "a folder") {
        ASSERT_EQ(::mkdir(beside.c_str(), 0700), 0);
      } else {
        ASSERT_EQ(::symlink(elsewhere.c_str(), beside.c_str()), 0);
      }
      ExpectNeverActedOn(subject, path, reference.repaired, beside);
      std::filesystem::remove(beside);
    }
  }
}

TEST_F(CommitSafety, WhereTheFolderTakesNoRecordItGoesToTheStateFolder) {
  for (const Place& place : Places()) {
    if (place.own_record_file) continue;
    SCOPED_TRACE(place.label);
    const Subject subject = Subjects()[0];
    const std::string path = place.folder + "font.ttf";
    const Reference reference = Uninterrupted(subject, path, false);
    WriteFontFile(path, subject.bytes);
    // The record's writes in the font's folder fail (the reused record file's, step 0, and the
    // font's own record file's, step 1; without attributes only the latter, step 0); it is made
    // in the state folder and named by the font's attribute, and the process is killed after
    // the write to the font.
    const unsigned failing = place.attributes ? 2 : 1;
    const unsigned kill_at = place.attributes ? 5 : 3;
    const int status = InChild([&] {
      Settings settings;
      settings.probe = [&](unsigned step) {
        if (step == kill_at) FlushAndKill();
        return step >= failing;
      };
      RunEngine(subject.mode, path, settings);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(FileExists(engine::JournalBesideFont(RealPath(path))));
    const std::string in_state = engine::JournalInStateFolder(RealPath(path));
    ASSERT_EQ(in_state.rfind(state_.path(), 0), 0u) << in_state;
    EXPECT_TRUE(FileExists(in_state));
    if (place.attributes) {
      EXPECT_EQ(NamedRecordFile(path), in_state);
    }
    EXPECT_NE(ReadFileBytes(path), subject.bytes);
    const RepairOutcome next = RunEngine(subject.mode, path);
    ASSERT_TRUE(next.ok) << next.error;
    EXPECT_TRUE(next.recovered);
    EXPECT_TRUE(ReadFileBytes(path) == reference.repaired);
    EXPECT_FALSE(FileExists(in_state));
    EXPECT_FALSE(RecordExists(path));
  }
}

// A font on a full file system whose changed fields lie in pages the file does not hold yet
// (a sparse file): the writes there fail with ENOSPC and are undone.
TEST_F(CommitSafety, AFullFileSystemLeavesTheFontAsItWas) {
  ScratchDir mount_point;
  if (::mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "); the full file system case needs one (run as root)";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount_point.path()};

  // A version 0.5 'maxp' (6 bytes) four bytes before a page boundary, numGlyphs 0 and nothing
  // but zero bytes after it to the end of that page: the page can be a hole.
  FontOptions options;
  options.maxp_num_glyphs = 0;
  options.checksums = Checksums::kWrong;
  options.table_order = {"zzpd", "maxp", "zzzz"};
  options.extra_tables = {{"zzpd", std::string(100, '\x11')}, {"zzzz", std::string(8192, '\0')}};
  BuiltFont font = BuildFont(options);
  const std::uint32_t want = 4096 * 2 - 4;
  options.extra_tables[0].second.assign(100 + want - font.tables.at("maxp").offset, '\x11');
  font = BuildFont(options);
  ASSERT_EQ(font.tables.at("maxp").offset, want);
  const SfntView view = ReadSfnt(font.bytes);
  for (std::size_t k = 0; k < view.directory.size(); ++k) {
    if (view.directory[k].tag != "maxp") continue;
    font.bytes.replace(12 + 16 * k + 12, 4, std::string("\0\0\0\x06", 4));
    font.bytes.replace(want, 4, std::string("\0\0\x50\0", 4));
    font.bytes.replace(want + 6, font.tables.at("maxp").length - 6,
                       font.tables.at("maxp").length - 6, '\0');
  }
  ASSERT_EQ(font.bytes.substr(8192, 4096), std::string(4096, '\0'));

  const std::string path = mount_point.path() + "/font.ttf";
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Every 4 KiB page but the zero ones.
    for (std::size_t at = 0; at < font.bytes.size(); at += 4096) {
      const std::string page = font.bytes.substr(at, 4096);
      if (page.find_first_not_of('\0') == std::string::npos) continue;
      ASSERT_EQ(::pwrite(fd, page.data(), page.size(), static_cast<off_t>(at)),
                static_cast<ssize_t>(page.size()));
    }
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(font.bytes.size())), 0);
    ::close(fd);
  }
  ASSERT_EQ(ReadFileBytes(path), font.bytes);
  // Fill the file system.
  {
    const int fd = ::open((mount_point.path() + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  // The record goes to the state folder (the full folder takes none) and the write into the
  // hole fails; then the state folder is on the full file system too and no record can be made.
  const std::string full_state = mount_point.path() + "/state";
  for (bool state_on_full : {false, true}) {
    if (state_on_full) ::setenv("XDG_STATE_HOME", full_state.c_str(), 1);
    Settings settings;
    settings.durable = state_on_full;
    const RepairOutcome outcome = RunEngine(NameOffsetMode::Rebase, path, settings);
    if (state_on_full) {
      EXPECT_NE(outcome.error.find("cannot make the record"), std::string::npos) << outcome.error;
    }
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.failure, FailureKind::kWriteError) << outcome.error;
    EXPECT_NE(outcome.error.find("No space left on device"), std::string::npos) << outcome.error;
    EXPECT_FALSE(outcome.bytes_changed) << outcome.error;
    EXPECT_NE(outcome.error.find("the file is as it was"), std::string::npos) << outcome.error;
    EXPECT_TRUE(ReadFileBytes(path) == font.bytes);
    EXPECT_FALSE(RecordExists(path));
  }
}

// The repaired font of every subject is a font the real tools read.
TEST_F(CommitSafety, RecoveredFontsAreFontsTheRealToolsRead) {
  for (const Subject& subject : Subjects()) {
    const std::string path = dir_.File("font.ttf");
    const std::string original = dir_.File("original.ttf");
    WriteFontFile(original, subject.bytes);
    // A single-page repair takes a record only with durability.
    const bool durable = !TakesRecord(subject, false);
    const Reference reference = Uninterrupted(subject, path, durable);
    // Killed half-way, then recovered and repaired.
    WriteFontFile(path, subject.bytes);
    InChild([&] {
      Settings settings;
      settings.durable = durable;
      settings.probe = [&](unsigned step) {
        if (step == reference.steps / 2) FlushAndKill();
        return true;
      };
      RunEngine(subject.mode, path, settings);
    });
    ASSERT_TRUE(RunEngine(subject.mode, path).recovered) << subject.label;
    ASSERT_TRUE(ReadFileBytes(path) == reference.repaired);
    const FontToolsReport tools = CheckWithFontTools(path);
    EXPECT_TRUE(tools.ok) << subject.label << "\n" << tools.output;
    EXPECT_TRUE(tools.file_sum_right) << subject.label;
    if (subject.mode == NameOffsetMode::Rebase) {
      EXPECT_EQ(tools.names, CheckWithFontTools(original).names) << subject.label;
    }
    if (CheckWithOts(original).accepted) {
      EXPECT_TRUE(CheckWithOts(path).accepted) << subject.label;
    }
  }
}

}  // namespace
}  // namespace refit::test
