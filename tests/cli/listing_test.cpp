// fontrefit's folder pass: entries opened as the listing saw them (a link swapped in after the
// listing is not followed, also when another user swaps it in a shared folder), and -r with
// links to folders, loops, --one-file-system and the order.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/font_list.h"
#include "cli/repair_jobs.h"
#include "tests/support/font_builder.h"
#include "tests/support/test_files.h"

namespace refit::test {
namespace {

// Every item the lister gives for `paths`, with its notes.
std::vector<cli::FontItem> ListFonts(const std::vector<std::string>& paths,
                                     std::vector<std::string>& notes) {
  std::vector<cli::FontItem> items;
  cli::FontLister lister(
      {},
      [&items](cli::FontItem&& item) {
        items.push_back(std::move(item));
        return true;
      },
      [&notes](const std::string& note) { notes.push_back(note); });
  for (const std::string& path : paths) lister.AddPath(path);
  return items;
}

const std::string kFontrefit = TTFREFIT_FONTREFIT;

// A brand font that every repair writes: stringOffset 4 bytes off, every checksum wrong.
std::string NeedsRepair() {
  FontOptions options;
  options.checksums = Checksums::kWrong;
  options.string_offset = static_cast<std::uint16_t>(BuildFont(options).storage_start + 4);
  return BuildFont(options).bytes;
}

// Runs `command` as the unprivileged user 65534; false when that cannot be done here.
bool AsOtherUser(const std::string& command) {
  return RunCommand("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " +
                    ShellQuote(command) + " 2>/dev/null")
             .exit_code == 0;
}

// True when process `pid`, once it runs fontrefit (not before its exec), has `path` open.
bool HasOpen(pid_t pid, const std::string& path) {
  if (ReadFileBytes("/proc/" + std::to_string(pid) + "/comm") != "fontrefit\n") return false;
  for (int fd = 0; fd < 64; ++fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/fd/%d", static_cast<int>(pid), fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target);
    if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == path) return true;
  }
  return false;
}

// A folder that two users may write, holding the other user's fonts aa.ttf and zz.ttf, and a
// font of root's outside it. The other user holds a lock on aa.ttf, which stalls a one-job run
// after its listing; meanwhile zz.ttf becomes a link to root's font.
class SharedFolder : public ::testing::Test {
 protected:
  void Prepare() {
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    shared_ = dir_.File("shared");
    ASSERT_EQ(::mkdir(shared_.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared_.c_str(), 0777), 0);  // writable by all, no sticky bit
    ASSERT_EQ(::mkdir(dir_.File("root").c_str(), 0755), 0);
    root_font_ = dir_.File("root/system.ttf");
    WriteFontFile(root_font_, font_);
    for (const char* name : {"aa.ttf", "zz.ttf"}) {
      WriteFontFile(shared_ + "/" + name, font_);
      ASSERT_EQ(::chown((shared_ + "/" + name).c_str(), 65534, 65534), 0);
    }
  }

  // Swaps zz.ttf for a link to root's font, as the other user where that can be done.
  void SwapInLink() {
    const std::string swap = "ln -s " + ShellQuote(root_font_) + " " +
                             ShellQuote(shared_ + "/.new") + " && mv -T " +
                             ShellQuote(shared_ + "/.new") + " " + ShellQuote(shared_ + "/zz.ttf");
    if (!AsOtherUser(swap)) {
      std::fprintf(stderr, "setpriv cannot run as user 65534 here; the swap is made as root\n");
      ASSERT_EQ(RunCommand(swap).exit_code, 0);
    }
  }

  ScratchDir dir_;
  std::string shared_;
  std::string root_font_;
  const std::string font_ = NeedsRepair();
};

TEST_F(SharedFolder, ALinkSwappedInAfterTheListingIsReportedAndNotFollowed) {
  for (const char* options : {"--jobs 1", "--jobs 1 --dry-run", "--jobs 1 -r"}) {
    SCOPED_TRACE(options);
    Prepare();
    // The lock stands for the other user's: held on a descriptor of the test's own.
    const int holder = ::open((shared_ + "/aa.ttf").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);

    const std::string out = dir_.File("out.txt");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(holder);
      const std::string command = "exec " + ShellQuote(kFontrefit) + " " + options + " " +
                                  ShellQuote(shared_) + " >" + ShellQuote(out) + " 2>&1";
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Listed and stalled: the run waits for the lock on aa.ttf.
    bool stalled = false;
    for (int tries = 0; tries < 400 && !stalled; ++tries) {
      stalled = HasOpen(pid, shared_ + "/aa.ttf");
      if (!stalled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(stalled) << "fontrefit never opened aa.ttf";
    SwapInLink();
    ::close(holder);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string output = ReadFileBytes(out);

    EXPECT_EQ(ReadFileBytes(root_font_), font_) << "root's font was written through the link\n"
                                                << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    EXPECT_NE(output.find(shared_ + "/zz.ttf: failed: the folder's entry changed after the "
                                    "listing: it is now a symbolic link, which is not "
                                    "followed; nothing was opened through it\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(shared_ + "/aa.ttf: "), std::string::npos) << output;
    ::unlink((shared_ + "/zz.ttf").c_str());
    ::unlink((shared_ + "/aa.ttf").c_str());
    ::unlink(out.c_str());
    ::rmdir(shared_.c_str());
    ::unlink(root_font_.c_str());
    ::rmdir(dir_.File("root").c_str());
  }
}

// The same through the pieces: list, swap, repair the listed items. Another file renamed over
// the entry is refused as well, and a named link is still followed.
TEST_F(SharedFolder, ListedItemsAreOpenedAsListed) {
  Prepare();
  std::vector<std::string> notes;
  std::vector<cli::FontItem> items = ListFonts({shared_}, notes);
  ASSERT_EQ(items.size(), 2u);
  WriteFontFile(shared_ + "/other", font_);
  ASSERT_EQ(::rename((shared_ + "/other").c_str(), (shared_ + "/aa.ttf").c_str()), 0);
  SwapInLink();
  const std::string other_before = ReadFileBytes(shared_ + "/aa.ttf");
  cli::RepairSettings settings;
  for (const cli::FontItem& item : items) {
    const cli::FileResult result = cli::RepairOne(item, settings);
    EXPECT_FALSE(result.outcome.ok) << item.path;
    EXPECT_EQ(result.outcome.failure, engine::FailureKind::kChangedDuringRepair) << item.path;
    EXPECT_NE(result.outcome.error.find("the folder's entry changed after the listing"),
              std::string::npos)
        << result.outcome.error;
  }
  EXPECT_EQ(ReadFileBytes(root_font_), font_);
  EXPECT_EQ(ReadFileBytes(shared_ + "/aa.ttf"), other_before);
  // Named on the command line, the link is followed, as before.
  items = ListFonts({shared_ + "/zz.ttf"}, notes);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(cli::RepairOne(items[0], settings).outcome.ok);
  EXPECT_NE(ReadFileBytes(root_font_), font_);
}

// A tmpfs mounted for the test, taken down with it.
class TmpfsMount {
 public:
  explicit TmpfsMount(const std::string& at) : at_(at) {
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

struct RecursionCase {
  const char* label;
  const char* options;
  bool needs_mount;
  std::vector<std::string> files;  // the lines' paths, relative to the folder, in order
  const char* note;                // on standard error, when not empty
};

void PrintTo(const RecursionCase& c, std::ostream* out) {
  *out << c.label;
}

class FontrefitRecursion : public ::testing::TestWithParam<RecursionCase> {};

// top/a.ttf, top/b/c.ttf, top/b/d/e.TTF, top/B.ttf, top/z.ttf, top/notes/readme (no font),
// top/far -> a folder elsewhere holding f.ttf, top/b/d/up -> top (a loop), top/mnt a tmpfs
// holding g.ttf.
TEST_P(FontrefitRecursion, SearchesAsAsked) {
  const RecursionCase& c = GetParam();
  ScratchDir dir, elsewhere;
  const std::string top = dir.File("top");
  const std::string font = NeedsRepair();
  for (const char* folder : {"", "/b", "/b/d", "/notes", "/mnt"}) {
    ASSERT_EQ(::mkdir((top + folder).c_str(), 0755), 0);
  }
  TmpfsMount mount(top + "/mnt");
  if (c.needs_mount && !mount.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  for (const char* file : {"/a.ttf", "/b/c.ttf", "/b/d/e.TTF", "/B.ttf", "/z.ttf", "/mnt/g.ttf"}) {
    WriteFontFile(top + file, font);
  }
  WriteFontFile(top + "/notes/readme", "text");
  WriteFontFile(elsewhere.File("f.ttf"), font);
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (top + "/far").c_str()), 0);
  ASSERT_EQ(::symlink(top.c_str(), (top + "/b/d/up").c_str()), 0);

  const std::string err = dir.File("err.txt");
  const CommandResult run = RunCommand(ShellQuote(kFontrefit) + " --dry-run " + c.options + " " +
                                       ShellQuote(top) + " 2>" + ShellQuote(err));
  std::vector<std::string> files;
  for (const std::string& line : Lines(run.output)) {
    EXPECT_NE(line.find(": would change: "), std::string::npos) << line;
    files.push_back(line.substr(top.size() + 1, line.find(": ") - top.size() - 1));
  }
  std::vector<std::string> expected = c.files;
  if (!mount.mounted()) std::erase(expected, "mnt/g.ttf");
  EXPECT_EQ(files, expected) << run.output;
  const std::string errors = ReadFileBytes(err);
  if (*c.note != '\0') {
    EXPECT_NE(errors.find(std::string(c.note)), std::string::npos) << errors;
  }
  EXPECT_EQ(errors.find("failed"), std::string::npos) << errors;
  EXPECT_EQ(run.exit_code, 0) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontrefitRecursion,
    ::testing::Values(
        RecursionCase{"not recursive", "", false, {"B.ttf", "a.ttf", "z.ttf"}, ""},
        RecursionCase{"recursive, links to folders not followed",
                      "-r",
                      false,
                      {"B.ttf", "a.ttf", "b/c.ttf", "b/d/e.TTF", "mnt/g.ttf", "z.ttf"},
                      ""},
        RecursionCase{"recursive, links followed, the loop skipped",
                      "-r --follow-symlinks",
                      false,
                      {"B.ttf", "a.ttf", "b/c.ttf", "b/d/e.TTF", "far/f.ttf", "mnt/g.ttf", "z.ttf"},
                      "skipped the folder "},
        RecursionCase{"one file system",
                      "--recursive --one-file-system",
                      true,
                      {"B.ttf", "a.ttf", "b/c.ttf", "b/d/e.TTF", "z.ttf"},
                      ""},
        RecursionCase{"one file system, links followed",
                      "-rxL",
                      true,
                      {"B.ttf", "a.ttf", "b/c.ttf", "b/d/e.TTF", "far/f.ttf", "z.ttf"},
                      "it is a folder it lies in (a loop)"}));

// Fonts only in sub-folders: found with -r; without it the folder holds none.
TEST(FontrefitRecursionNotes, AFolderWithFontsOnlyBelowIt) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
  WriteFontFile(dir.File("sub/a.ttf"), NeedsRepair());
  CommandResult run =
      RunCommand(ShellQuote(kFontrefit) + " -n " + ShellQuote(dir.path()) + " 2>&1");
  EXPECT_NE(run.output.find("fontrefit: no .ttf files in " + dir.path() + "\n"), std::string::npos)
      << run.output;
  run = RunCommand(ShellQuote(kFontrefit) + " -n -r " + ShellQuote(dir.path()) + " 2>&1");
  EXPECT_EQ(run.output.rfind(dir.File("sub/a.ttf") + ": would change: ", 0), 0u) << run.output;
  ASSERT_EQ(::unlink(dir.File("sub/a.ttf").c_str()), 0);
  run = RunCommand(ShellQuote(kFontrefit) + " -n -r " + ShellQuote(dir.path()) + " 2>&1");
  EXPECT_NE(run.output.find("fontrefit: no .ttf files in " + dir.path() + " or its sub-folders\n"),
            std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace refit::test

namespace refit::test {
namespace {

// Far more folders than descriptors: the listing waits for earlier folders' fonts rather than
// failing to open more.
TEST(FontrefitRecursionLimits, MoreFoldersThanDescriptors) {
  ScratchDir dir;
  const std::string font = NeedsRepair();
  for (int i = 0; i < 300; ++i) {
    const std::string folder = dir.File("f" + std::to_string(1000 + i));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    WriteFontFile(folder + "/a.ttf", font);
  }
  const CommandResult run = RunCommand("ulimit -n 40 && " + ShellQuote(kFontrefit) +
                                       " --jobs 2 -r -q " + ShellQuote(dir.path()) + " 2>&1");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "") << run.output;
  for (int i = 0; i < 300; i += 37) {
    EXPECT_NE(ReadFileBytes(dir.File("f" + std::to_string(1000 + i) + "/a.ttf")), font) << i;
  }
}

}  // namespace
}  // namespace refit::test

namespace refit::test {
namespace {

// On an overlay (whose listing may give a lower layer's inode number) the listing takes each
// entry's status: the items carry the inode a status gives, and a swapped entry is refused.
TEST(FontrefitListingOverlay, EntriesCarryTheirStatusIdentity) {
  ScratchDir dir;
  for (const char* folder : {"lower", "upper", "work", "merged"}) {
    ASSERT_EQ(::mkdir(dir.File(folder).c_str(), 0755), 0);
  }
  const std::string font = NeedsRepair();
  WriteFontFile(dir.File("lower/a.ttf"), font);
  WriteFontFile(dir.File("lower/b.ttf"), font);
  WriteFontFile(dir.File("outside.ttf"), font);
  const std::string options = "lowerdir=" + dir.File("lower") + ",upperdir=" + dir.File("upper") +
                              ",workdir=" + dir.File("work");
  const std::string merged = dir.File("merged");
  if (::mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0) {
    GTEST_SKIP() << "cannot mount an overlay here: " << std::strerror(errno);
  }
  std::vector<std::string> notes;
  std::vector<cli::FontItem> items = ListFonts({merged}, notes);
  ASSERT_EQ(items.size(), 2u);
  for (const cli::FontItem& item : items) {
    struct stat status {};
    ASSERT_EQ(::stat(item.path.c_str(), &status), 0);
    EXPECT_EQ(item.device, static_cast<std::uint64_t>(status.st_dev)) << item.path;
    EXPECT_EQ(item.inode, static_cast<std::uint64_t>(status.st_ino)) << item.path;
  }
  ASSERT_EQ(::unlink((merged + "/b.ttf").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("outside.ttf").c_str(), (merged + "/b.ttf").c_str()), 0);
  cli::RepairSettings settings;
  EXPECT_TRUE(cli::RepairOne(items[0], settings).outcome.ok);
  const cli::FileResult swapped = cli::RepairOne(items[1], settings);
  EXPECT_EQ(swapped.outcome.failure, engine::FailureKind::kChangedDuringRepair)
      << swapped.outcome.error;
  EXPECT_EQ(ReadFileBytes(dir.File("outside.ttf")), font);
  items.clear();  // the folder's descriptor goes before the overlay
  EXPECT_EQ(::umount2(merged.c_str(), MNT_DETACH), 0);
}

}  // namespace
}  // namespace refit::test
