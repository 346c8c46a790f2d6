#include "cli/font_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace refit::cli {
namespace {

std::string ErrorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

std::string IdentityKey(dev_t device, ino_t inode) {
  return std::to_string(device) + ":" + std::to_string(inode);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

FontLister::FontLister(ListSettings settings, std::function<bool(FontItem&&)> emit,
                       std::function<void(const std::string&)> note)
    : settings_(settings), emit_(std::move(emit)), note_(std::move(note)) {}

bool FontLister::AddPath(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    // Missing or unreadable: the engine's open says why.
    return emit_(FontItem{path, "", engine::FailureKind::kNone, "path:" + path});
  }
  if (S_ISDIR(status.st_mode)) return AddFolder(path);
  FontItem item{path, "", engine::FailureKind::kNone, IdentityKey(status.st_dev, status.st_ino)};
  if (!S_ISREG(status.st_mode)) {
    // Opening a pipe or a device could block or read something else than a file.
    item.error = "not a regular file";
    item.failure = engine::FailureKind::kNotRegularFile;
  }
  return emit_(std::move(item));
}

bool FontLister::AddFolder(const std::string& path) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
  struct stat folder;
  if (!dir || ::fstat(::dirfd(dir.get()), &folder) != 0) {
    return emit_(FontItem{path, "cannot read the folder: " + ErrorText(errno),
                          engine::FailureKind::kCannotOpen, "path:" + path});
  }
  const int dir_fd = ::dirfd(dir.get());
  const std::string prefix = path.back() == '/' ? path : path + "/";
  struct Entry {
    std::string name;
    std::string key;
  };
  std::vector<Entry> found;
  std::vector<std::string> links;
  errno = 0;
  while (const struct dirent* entry = ::readdir(dir.get())) {
    const char* name = entry->d_name;
    if (!HasTtfEnding(name)) continue;
    unsigned char type = entry->d_type;
    ino_t inode = entry->d_ino;
    dev_t device = folder.st_dev;
    struct stat status;
    if (type == DT_UNKNOWN) {
      if (::fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISREG(status.st_mode) ? DT_REG : S_ISLNK(status.st_mode) ? DT_LNK : DT_UNKNOWN;
      inode = status.st_ino;
      device = status.st_dev;
    }
    if (type == DT_LNK) {
      if (!settings_.follow_symlinks) {
        links.emplace_back(name);
        continue;
      }
      if (::fstatat(dir_fd, name, &status, 0) != 0) {
        // A dangling link: the engine's open says so.
        found.push_back({name, "path:" + prefix + name});
        continue;
      }
      if (!S_ISREG(status.st_mode)) continue;
      found.push_back({name, IdentityKey(status.st_dev, status.st_ino)});
    } else if (type == DT_REG) {
      found.push_back({name, IdentityKey(device, inode)});
    }
    errno = 0;
  }
  if (errno != 0) {
    return emit_(FontItem{path, "cannot read the folder: " + ErrorText(errno),
                          engine::FailureKind::kCannotOpen, "path:" + path});
  }
  dir.reset();
  std::sort(found.begin(), found.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  std::sort(links.begin(), links.end());
  for (const std::string& link : links) {
    ++skipped_links_;
    note_("skipped the symbolic link " + prefix + link +
          " (give --follow-symlinks to follow links in folders)");
  }
  if (found.empty()) {
    ++empty_folders_;
    note_("no .ttf files in " + path);
  }
  for (Entry& entry : found) {
    if (!emit_(
            FontItem{prefix + entry.name, "", engine::FailureKind::kNone, std::move(entry.key)})) {
      return false;
    }
  }
  return true;
}

std::vector<FontItem> ListFonts(const std::vector<std::string>& paths,
                                std::vector<std::string>& notes, ListSettings settings) {
  std::vector<FontItem> items;
  FontLister lister(
      settings,
      [&items](FontItem&& item) {
        items.push_back(std::move(item));
        return true;
      },
      [&notes](const std::string& note) { notes.push_back(note); });
  for (const std::string& path : paths) lister.AddPath(path);
  return items;
}

bool ReadPathList(int fd, bool null_separated, int wake_fd,
                  const std::function<bool(std::string&&)>& wanted,
                  const std::function<void()>& before_wait) {
  const char separator = null_separated ? '\0' : '\n';
  std::string pending;
  char buffer[65536];
  for (;;) {
    if (before_wait) before_wait();
    if (wake_fd >= 0) {
      struct pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return false;
      if (fds[1].revents != 0) return true;  // asked to stop
    }
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    std::size_t start = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(got); ++k) {
      if (buffer[k] != separator) continue;
      pending.append(buffer + start, k - start);
      start = k + 1;
      if (!pending.empty() && !wanted(std::move(pending))) return true;
      pending.clear();
    }
    pending.append(buffer + start, static_cast<std::size_t>(got) - start);
  }
  if (!pending.empty()) wanted(std::move(pending));
  return true;
}

}  // namespace refit::cli
