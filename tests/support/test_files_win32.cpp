// tests/support/test_files.h on Windows, for the engine's tests built for Windows and run under
// Wine: the same scratch folders, files, times and commands, through Win32 and MSVCRT calls.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

namespace refit::test {
namespace {

// Deletes depth first, because RemoveDirectoryA takes only an empty folder. A folder that cannot
// be listed skips the loop and goes straight to that last call.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      // Each listing includes these two; following them would recurse into this folder again or
      // climb into its parent.
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      // DeleteFileA refuses a read-only file, so the attributes are cleared first.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(find, &found));
    // An open search handle keeps the folder in use, so it is closed before the folder is removed.
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}

// 100 ns since 1601 and seconds and nanoseconds since 1970.
constexpr unsigned long long kEpochTicks = 116444736000000000ull;

struct timespec TimeOf(const FILETIME& time) {
  const unsigned long long ticks =
      (static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime) -
      kEpochTicks;
  struct timespec out {};
  out.tv_sec = static_cast<time_t>(ticks / 10000000ull);
  // The remainder is in 100 ns ticks: 1234567 left over gives 123456700 ns.
  out.tv_nsec = static_cast<long>(ticks % 10000000ull * 100);
  return out;
}

}  // namespace

ScratchDir::ScratchDir() {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  // Shared by all scratch folders of the process, so each attempt gets a new number; the process
  // id keeps apart tests running at the same time.
  static unsigned count = 0;
  for (;;) {
    path_ = std::string(temp) + "refit-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++count);
    if (CreateDirectoryA(path_.c_str(), nullptr)) break;
    // A name left by an earlier process with the same id just moves on to the next number. Any
    // other error would repeat forever, so it fails the test and ends the loop.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot make a scratch folder " << path_;
      break;
    }
  }
}

ScratchDir::~ScratchDir() {
  RemoveTree(path_);
}

TempStream StreamWith(const std::string& bytes) {
  TempStream file(std::tmpfile());
  if (file) {
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    // Besides going back to the start, this is the repositioning C requires between writing a
    // stream and reading it.
    std::rewind(file.get());
  }
  return file;
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  // Binary mode keeps CR LF pairs and 0x1A bytes as they are, which text mode would change.
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
      bytes.append(block, got);
    }
    std::fclose(file);
  }
  return bytes;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void CopyFile(const std::string& from, const std::string& to) {
  ASSERT_TRUE(::CopyFileA(from.c_str(), to.c_str(), FALSE))
      << "copying " << from << " to " << to << ": error " << GetLastError();
}

struct timespec ModificationTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
  return TimeOf(data.ftLastWriteTime);
}

struct timespec BackdateFile(const std::string& path) {
  // 2001-09-09 01:46:40.1234567, in the 100 ns steps of the file system.
  const unsigned long long ticks = 1000000000ull * 10000000ull + 1234567ull + kEpochTicks;
  FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  const HANDLE file =
      CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  // Sets the access and write times; the null pointer leaves the creation time alone.
  EXPECT_TRUE(SetFileTime(file, nullptr, &time, &time)) << path;
  CloseHandle(file);
  // Read back from the file, so a later SameTime compares two values that came the same way.
  return ModificationTime(path);
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = ::_popen(command.c_str(), "rb");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  // _pclose gives the exit status itself, with no decoding as on POSIX.
  result.exit_code = ::_pclose(pipe);
  return result;
}

std::string ShellQuote(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// A final line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b". A CR before the line
// feed stays in the line.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in{std::string(text)};
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace refit::test
