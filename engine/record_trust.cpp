#include "engine/record_trust.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "engine/commit_journal.h"

namespace refit::engine {
namespace {

// No record of a repair comes near this size (see the record's own limit on its runs).
constexpr off_t kMaxRecordBytes = 256 << 20;

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool ReadAll(int fd, std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t got =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

std::string StateFolderOf(uid_t user) {
  if (user == ::geteuid()) return FolderOf(JournalInStateFolder("/"));
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return "";
  }
  return std::string(found->pw_dir) + "/.local/state/ttfrefit";
}

bool ReadRecordFile(const std::string& path, uid_t font_owner, bool in_state_folder,
                    FoundRecord& found) {
  found = FoundRecord{};
  // Whether there is one is asked first without opening it: a failed open takes and gives back a
  // descriptor, and the process's descriptor table is one lock for all its threads.
  struct stat named;
  if (::lstat(path.c_str(), &named) != 0) return false;
  if (S_ISLNK(named.st_mode)) {
    found.why = "it is a symbolic link, not a record of ours";
    return true;
  }
  if (!S_ISREG(named.st_mode)) {
    found.why = "it is not a regular file, so not a record of ours";
    return true;
  }
  const uid_t me = ::geteuid();
  if (named.st_uid != me && named.st_uid != font_owner && named.st_uid != 0) {
    found.why = "it belongs to user " + std::to_string(named.st_uid) +
                ", not to this user, the font's owner or the superuser, so it is not a record "
                "of ours";
    return true;
  }
  // O_NOFOLLOW and O_NONBLOCK: what is opened is what was looked at, or the open fails; a FIFO
  // swapped in does not block.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) {
      found.why = "it is a symbolic link, not a record of ours";
      return true;
    }
    return false;
  }
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  found.origin = RecordOrigin::kSuspect;
  if (status.st_dev != named.st_dev || status.st_ino != named.st_ino) {
    // Replaced between the look and the open: judged again by the next repair.
    found.origin = RecordOrigin::kForeign;
    found.why = "it was replaced while it was read";
  } else if (status.st_nlink != 1) {
    found.why =
        "it has " + std::to_string(status.st_nlink) + " links, and a record of ours has one";
  } else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    found.why = "others may write it (mode " + ModeText(status.st_mode) + ")";
  } else if (status.st_size > kMaxRecordBytes) {
    found.why = "it is " + std::to_string(status.st_size) + " bytes, far more than a record";
  } else if (in_state_folder && status.st_uid != me && status.st_uid != 0 &&
             FolderOf(path) != StateFolderOf(status.st_uid)) {
    found.why = "it is not in its owner's state folder";
  } else {
    found.origin = RecordOrigin::kOurs;
    found.bytes.assign(static_cast<std::size_t>(status.st_size), '\0');
    if (!ReadAll(fd, found.bytes)) {
      ::close(fd);
      errno = EIO;
      return false;
    }
  }
  ::close(fd);
  return true;
}

}  // namespace refit::engine
