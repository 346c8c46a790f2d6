// Files, folders and programs for tests: scratch folders, whole-file reads, running a command.
#ifndef TTFREFIT_TESTS_SUPPORT_TEST_FILES_H_
#define TTFREFIT_TESTS_SUPPORT_TEST_FILES_H_

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace refit::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The whole file; an empty string when it cannot be read (check FileExists where it matters).
std::string ReadFileBytes(const std::string& path);

struct StreamCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using TempStream = std::unique_ptr<std::FILE, StreamCloser>;

// An anonymous scratch stream holding `bytes`, standing at its start.
TempStream StreamWith(const std::string& bytes);
bool FileExists(const std::string& path);
void CopyFile(const std::string& from, const std::string& to);

// Sets a file's modification time to a fixed moment in the past and returns it, so a test can
// tell whether anything wrote to the file afterwards.
struct timespec BackdateFile(const std::string& path);
struct timespec ModificationTime(const std::string& path);
bool SameTime(const struct timespec& a, const struct timespec& b);

struct CommandResult {
  int exit_code = -1;  // the exit status, or -1 when the command did not exit normally
  std::string output;  // standard output
};

// Runs a shell command and collects its standard output. Pass "2>&1" in the command to collect
// standard error as well.
CommandResult RunCommand(const std::string& command);

// Quotes a string for the shell.
std::string ShellQuote(std::string_view text);

// Splits text into lines without their line feeds.
std::vector<std::string> Lines(std::string_view text);

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_SUPPORT_TEST_FILES_H_
