/*
 * Gives the tests scratch files, file times and child processes through POSIX calls and the
 * standard library. A scratch folder owns its path, so files put in it last no longer than the
 * object. Failures surface in two ways: some helpers record a googletest failure, while reads and
 * commands hand back an empty or default result for the caller to check. To detect a write, a test
 * backdates a file, runs the code, then compares the modification time.
 */
#include "tests/support/test_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace refit::test {

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/ttfrefit-test-XXXXXX";
  // mkdtemp fills in the X's in place, so it needs a writable, null-terminated copy of the
  // pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a scratch folder from " << pattern;
  }
  path_ = buffer.data();
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  // Read-only files and folders made by tests must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // Rights are added before increment, the step that opens a subfolder, so that a folder made
    // unreadable can still be entered.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
  }
  std::filesystem::remove_all(path_, error);
}

TempStream StreamWith(const std::string& bytes) {
  TempStream file(std::tmpfile());
  if (file) {
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    // C streams need a repositioning between writing and reading.
    std::rewind(file.get());
  }
  return file;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

void CopyFile(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  ASSERT_FALSE(error) << "copying " << from << " to " << to << ": " << error.message();
}

struct timespec ModificationTime(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mtim;
}

struct timespec BackdateFile(const std::string& path) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = 1000000000;  // 2001-09-09
  times[0].tv_nsec = times[1].tv_nsec = 123456789;
  EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  // Read back rather than taken from `times`, since a file system may store coarser times.
  return ModificationTime(path);
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  int status = ::pclose(pipe);
  // "exit 3" gives 3; a failed pclose or a shell ended by a signal keeps the -1.
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  // A final line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  std::istringstream in{std::string(text)};
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace refit::test
