/*
 * Repairs a private copy of a font, so that the source is only read, and delivers the copy either
 * by a rename onto a target path or by writing it to a descriptor. Both routes fill a new
 * temporary file with CopyAll and hand its name to the caller's repair callback through
 * RepairCopy, which keeps the descriptor in a thread-local for the length of that call.
 * OpenCopyFile takes the descriptor from there, so an engine that opens through it works on the
 * file made here and not on whatever the name leads to. The open must therefore happen on the
 * thread that runs the callback.
 */
#include "cli/copy_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/font_repair.h"

namespace refit::cli {
namespace {

// The copy the calling thread's engine repairs; -1 when none.
thread_local int t_copy_fd = -1;

// Clears the slot on every way out of the block, an exception included, so that a later open on
// this thread does not pick up a stale descriptor number. Scopes do not nest, as the destructor
// stores -1 and not the earlier value. The descriptor is borrowed, not closed here.
class CopyFdScope {
 public:
  explicit CopyFdScope(int fd) { t_copy_fd = fd; }
  ~CopyFdScope() { t_copy_fd = -1; }
  CopyFdScope(const CopyFdScope&) = delete;
  CopyFdScope& operator=(const CopyFdScope&) = delete;
};

FileResult Failed(const std::string& path, engine::FailureKind kind, const std::string& error) {
  FileResult result;
  result.path = path;
  result.outcome.ok = false;
  result.outcome.failure = kind;
  result.outcome.error = error;
  return result;
}

std::string ErrorText(int error) {
  return std::strerror(error);
}

// "out/a.ttf" gives "out", "/a.ttf" gives "/" and "a.ttf" gives ".". The temporary file is made in
// this folder because rename cannot move a file to another file system.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file of our own in `folder`, made with O_EXCL so no name found there is reused.
int MakeTemporary(const std::string& folder, const std::string& name, std::string& path) {
  // For folder "out" and name "a.ttf" this is "out/.a.ttf.fontrefit-XXXXXX". mkostemp overwrites
  // the six X's in place, so it needs a writable buffer with its own NUL.
  std::string pattern = folder + "/." + name + ".fontrefit-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd >= 0) path.assign(buffer.data());
  return fd;
}

// Copies all of `from` to `to`. False with errno set, and `reading` telling which side failed.
bool CopyAll(int from, int to, bool& reading) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0) {
      // A signal that arrived before any byte was read is no failure; the read is tried again.
      if (errno == EINTR) continue;
      reading = true;
      return false;
    }
    if (n == 0) return true;
    // write may take fewer bytes than offered, as a pipe does: when 4096 of 65536 are taken, the
    // next call starts at buffer + 4096 with 61440 left.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        reading = false;
        return false;
      }
      done += w;
    }
  }
}

// Repairs the copy open as `fd`, named `path`, on behalf of `input`.
FileResult RepairCopy(int fd, const std::string& path, const std::string& input,
                      const std::function<FileResult(const std::string&)>& repair) {
  FileResult result;
  {
    CopyFdScope scope(fd);
    result = repair(path);
  }
  // The callback saw the temporary name; the report must carry the name the caller gave.
  result.path = input;
  return result;
}

}  // namespace

engine::OpenedFile OpenCopyFile(const char* path, const char* mode) {
  if (t_copy_fd < 0) return engine::OpenHostFile(path, mode);
  engine::OpenedFile opened;
  // The stream gets a duplicate, because closing it must not close the descriptor that the repair
  // functions go on using. A duplicate shares its file offset with the original, which CopyAll
  // left at the end of the data, hence the seek to the start.
  const int fd = ::fcntl(t_copy_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return opened;
  if (::lseek(fd, 0, SEEK_SET) < 0) {
    ::close(fd);
    return opened;
  }
  opened.stream = ::fdopen(fd, mode);
  // Until fdopen succeeds the duplicate has to be closed here; after that the stream owns it.
  if (opened.stream == nullptr) {
    ::close(fd);
    return opened;
  }
  // The copy's own name: the engine checks it still names the descriptor's file.
  opened.path = path;
  return opened;
}

FileResult RepairToFile(const std::string& input, const std::string& target, bool sync,
                        const std::function<FileResult(const std::string&)>& repair) {
  using engine::FailureKind;
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the fstat below then
  // turns away what is not a regular file.
  const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return Failed(input, FailureKind::kCannotOpen, ErrorText(errno));
  struct stat in_stat;
  if (::fstat(in, &in_stat) != 0 || !S_ISREG(in_stat.st_mode)) {
    ::close(in);
    return Failed(input, FailureKind::kNotRegularFile, "not a regular file");
  }
  struct stat target_stat;
  // Comparing device and inode also catches hard links, symbolic links and other spellings of the
  // path. A target that does not exist yet makes stat fail, and the work goes on.
  if (::stat(target.c_str(), &target_stat) == 0 && target_stat.st_dev == in_stat.st_dev &&
      target_stat.st_ino == in_stat.st_ino) {
    ::close(in);
    return Failed(input, FailureKind::kCannotOpen,
                  "the output " + target + " is this file itself; it is left as it was");
  }

  const std::string folder = FolderOf(target);
  std::string temporary;
  int out = MakeTemporary(folder, NameOf(target), temporary);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return Failed(input, FailureKind::kWriteError,
                  "cannot make the copy in " + folder + ": " + ErrorText(error));
  }
  auto give_up = [&](FailureKind kind, const std::string& error) {
    ::close(out);
    ::unlink(temporary.c_str());
    return Failed(input, kind, error);
  };
  bool reading = false;
  const bool copied = CopyAll(in, out, reading);
  // Saved at once, since the close that follows may change errno.
  const int copy_error = errno;
  ::close(in);
  if (!copied) {
    return reading ? give_up(FailureKind::kReadError, "cannot read it: " + ErrorText(copy_error))
                   : give_up(FailureKind::kWriteError,
                             "cannot write the copy in " + folder + ": " + ErrorText(copy_error));
  }

  FileResult result = RepairCopy(out, temporary, input, repair);
  if (!result.outcome.ok) {
    ::close(out);
    ::unlink(temporary.c_str());
    return result;
  }
  // After the repair: a failure removes the copy (unless its name is no longer ours).
  auto fail = [&](FailureKind kind, const std::string& error, bool remove = true) {
    result.outcome.ok = false;
    result.outcome.failure = kind;
    result.outcome.error = error;
    // `out` is -1 once the descriptor has been closed below. Closing the old number again could
    // hit a descriptor that another thread has been given since.
    if (out >= 0) ::close(out);
    if (remove) ::unlink(temporary.c_str());
    return result;
  };
  // The copy, made private (0600), gets the input's permission bits once it is repaired.
  if (::fchmod(out, in_stat.st_mode & 0777) != 0) {
    return fail(FailureKind::kWriteError, "cannot set the copy's permissions: " + ErrorText(errno));
  }
  // The data is flushed before the rename, so that after a crash the target's name does not lead
  // to contents that never reached the device.
  if (sync && ::fsync(out) != 0) {
    return fail(FailureKind::kWriteError,
                "cannot flush the copy in " + folder + ": " + ErrorText(errno));
  }
  // The name must still be our copy's before it is put in place.
  struct stat copy_stat, named_stat;
  // lstat does not follow links, so a symbolic link under the temporary name counts as another
  // file even when it points to the copy. The name is not unlinked in this case, as that would
  // delete a file not made here.
  if (::fstat(out, &copy_stat) != 0 || ::lstat(temporary.c_str(), &named_stat) != 0 ||
      copy_stat.st_dev != named_stat.st_dev || copy_stat.st_ino != named_stat.st_ino) {
    return fail(FailureKind::kChangedDuringRepair,
                "the copy in " + folder + " was replaced by another file", false);
  }
  // close can report a delayed write error, as on a network file system, so it is checked while
  // the old target is still in place.
  const int closed = ::close(out);
  const int close_error = errno;
  out = -1;
  if (closed != 0) {
    return fail(FailureKind::kWriteError,
                "cannot write the copy in " + folder + ": " + ErrorText(close_error));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    return fail(FailureKind::kWriteError,
                "cannot put the copy in place of " + target + ": " + ErrorText(errno));
  }
  if (sync) {
    // The rename is a change to the folder, which flushing the file does not cover, so the folder
    // is flushed too. When that fails the result is a failure, yet `output` is still set below
    // because the copy is there.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
      // The copy is in place already: it is not removed.
      fail(FailureKind::kWriteError,
           "the copy is in place as " + target + ", but its folder " + folder +
               " could not be flushed: " + ErrorText(errno),
           false);
    }
    if (dir >= 0) ::close(dir);
  }
  result.output = target;
  return result;
}

FileResult RepairStream(int in_fd, int out_fd,
                        const std::function<FileResult(const std::string&)>& repair) {
  using engine::FailureKind;
  const std::string input = "-";
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string folder = tmpdir && *tmpdir ? tmpdir : "/tmp";
  std::string temporary;
  const int copy = MakeTemporary(folder, "stdin.ttf", temporary);
  if (copy < 0) {
    return Failed(input, FailureKind::kWriteError,
                  "cannot make a temporary file in " + folder + ": " + ErrorText(errno));
  }
  // Each return after the temporary file exists goes through here, so neither the descriptor nor
  // the name outlives the call.
  auto finish = [&](FileResult result) {
    ::close(copy);
    ::unlink(temporary.c_str());
    return result;
  };
  bool reading = false;
  if (!CopyAll(in_fd, copy, reading)) {
    const int error = errno;
    return finish(
        reading ? Failed(input, FailureKind::kReadError,
                         "cannot read standard input: " + ErrorText(error))
                : Failed(input, FailureKind::kWriteError,
                         "cannot write the temporary copy in " + folder + ": " + ErrorText(error)));
  }
  FileResult result = RepairCopy(copy, temporary, input, repair);
  if (!result.outcome.ok || out_fd < 0) return finish(std::move(result));
  // The earlier copying and the repair share this offset, so the font is read back from an
  // explicit start.
  if (::lseek(copy, 0, SEEK_SET) != 0 || !CopyAll(copy, out_fd, reading)) {
    const int error = errno;
    result.outcome.ok = false;
    result.outcome.failure = FailureKind::kWriteError;
    result.outcome.error = "cannot write the font to standard output: " + ErrorText(error);
    // The number is kept beside the text, so a caller can tell causes apart without parsing the
    // message.
    result.output_error = error;
    return finish(std::move(result));
  }
  return finish(std::move(result));
}

}  // namespace refit::cli
