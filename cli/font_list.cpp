/*
 * Turns named paths, and a stream of paths, into font items handed one by one to a callback; when
 * that returns false, the whole walk unwinds. AddPath sorts files from folders, AddFolder opens a
 * named folder, and ListFolder lists it, sorts the entries, emits the fonts and calls itself for
 * sub-folders. An open folder is a shared ListedFolder: the items found in it hold it too, so its
 * descriptor closes only when the last holder lets go. FolderBudget counts these folders under a
 * lock, since items may be dropped on other threads while the lister waits for room.
 */
#include "cli/font_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>

namespace refit::cli {
namespace {

std::string ErrorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// An item for a path given by name, or one that fails before the engine sees it.
FontItem PathItem(std::string path, std::string key, std::string error = "",
                  engine::FailureKind failure = engine::FailureKind::kNone) {
  // The folder, name, device and inode keep their defaults here; ListFolder sets them for the
  // entries it finds.
  FontItem item;
  item.path = std::move(path);
  item.error = std::move(error);
  item.failure = failure;
  item.key = std::move(key);
  return item;
}

// Two names of one file get the same key, whatever the paths. The colon keeps pairs apart: 1 and
// 23 give "1:23", 12 and 3 give "12:3". Keys without an identity start with "path:", so they
// cannot equal one of these.
std::string IdentityKey(std::uint64_t device, std::uint64_t inode) {
  return std::to_string(device) + ":" + std::to_string(inode);
}

// File systems whose listings give each entry's inode number as its status does (not so, for
// one, an overlay's, whose listing may give the number in a layer below).
bool ListingGivesInodes(decltype(statfs::f_type) type) {
  // The type of f_type differs between platforms and may be signed; the cast lets a magic number
  // with its top bit set still match.
  switch (static_cast<unsigned long>(type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
      return true;
    // An unlisted file system only costs a fstatat for each candidate file.
    default:
      return false;
  }
}

// Calls `f(name, type, inode)` with every entry of the open folder `fd`; false, with errno, when
// the listing fails.
template <class F>
bool ForEachEntry(int fd, F&& f) {
  // The records are read in place, so the buffer needs their alignment.
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      f(entry->d_name, entry->d_type, static_cast<std::uint64_t>(entry->d_ino));
      // Records differ in length, as names do; d_reclen leads to the next one.
      at += entry->d_reclen;
    }
  }
}

}  // namespace

// Room is tested here, not reserved: the count rises only when a ListedFolder is made, so the
// limit relies on one thread doing the opening.
bool FolderBudget::WaitForRoom(std::size_t own, const std::function<void()>& before_wait,
                               const std::function<bool()>& stopped) {
  if (limit_ == 0) return true;
  // Folders that the lister itself holds cannot close while it waits, so they alone must not block
  // it. With a limit of 16 and 20 nested folders open, own is 20 and the descent goes on; a 21st
  // held by an item makes it wait.
  auto full = [&] { return open_ >= limit_ && open_ > own; };
  {
    std::lock_guard lock(mutex_);
    // The lock ends with this block because a folder let go during before_wait calls Closed, which
    // takes the same mutex.
    if (!full()) return true;
  }
  // The items held back would keep their folders open for ever: they go to the workers first.
  if (before_wait) before_wait();
  std::unique_lock lock(mutex_);
  while (full()) {
    if (stopped && stopped()) return false;
    // Closed wakes this wait, but a stop does not, so the timeout has `stopped` asked again every
    // 10 ms or so.
    room_.wait_for(lock, std::chrono::milliseconds(10));
  }
  return true;
}

void FolderBudget::Opened() {
  std::lock_guard lock(mutex_);
  ++open_;
}

void FolderBudget::Closed() {
  {
    std::lock_guard lock(mutex_);
    --open_;
  }
  room_.notify_one();
}

// Takes ownership of `fd`; the caller must not close it afterwards.
ListedFolder::ListedFolder(int fd, bool follow_links, std::shared_ptr<FolderBudget> budget)
    : fd_(fd), follow_links_(follow_links), budget_(std::move(budget)) {
  if (budget_) budget_->Opened();
}

// The descriptor is closed before the budget is told, so a lister woken by Closed finds it free.
ListedFolder::~ListedFolder() {
  ::close(fd_);
  if (budget_) budget_->Closed();
}

FontLister::FontLister(ListSettings settings, std::function<bool(FontItem&&)> emit,
                       std::function<void(const std::string&)> note,
                       std::function<void()> before_wait, std::function<bool()> stopped)
    : settings_(settings),
      emit_(std::move(emit)),
      note_(std::move(note)),
      before_wait_(std::move(before_wait)),
      stopped_(std::move(stopped)),
      budget_(std::make_shared<FolderBudget>(settings.max_open_folders)) {}

bool FontLister::AddPath(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    // Missing or unreadable: the engine's open says why.
    return emit_(PathItem(path, "path:" + path));
  }
  if (S_ISDIR(status.st_mode)) return AddFolder(path);
  // stat followed any link, so a named link and its target share one key.
  FontItem item = PathItem(path, IdentityKey(status.st_dev, status.st_ino));
  if (!S_ISREG(status.st_mode)) {
    // Opening a pipe or a device could block or read something else than a file.
    item.error = "not a regular file";
    item.failure = engine::FailureKind::kNotRegularFile;
  }
  return emit_(std::move(item));
}

bool FontLister::AddFolder(const std::string& path) {
  // Between named paths the lister holds no folder itself, hence 0.
  if (!budget_->WaitForRoom(0, before_wait_, stopped_)) return false;
  // A folder named as a path is opened by it, a link to one followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    // Saved first, as close may overwrite errno.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return emit_(PathItem(path, "path:" + path, "cannot read the folder: " + ErrorText(error),
                          engine::FailureKind::kCannotOpen));
  }
  start_device_ = static_cast<std::uint64_t>(status.st_dev);
  // ListFolder reads the last identity for its device, so the named folder must be in place before
  // the call; it also lets a link back to it be seen as a loop.
  descent_.assign(1, Identity{start_device_, static_cast<std::uint64_t>(status.st_ino)});
  std::size_t found = 0;
  const bool going = ListFolder(Hold(fd), path, found);
  descent_.clear();
  // A stopped walk says nothing about whether the folder is empty.
  if (going && found == 0) {
    ++empty_folders_;
    note_(settings_.recursive ? "no .ttf files in " + path + " or its sub-folders"
                              : "no .ttf files in " + path);
  }
  return going;
}

std::shared_ptr<ListedFolder> FontLister::Hold(int fd) {
  return std::make_shared<ListedFolder>(fd, settings_.follow_symlinks, budget_);
}

bool FontLister::ListFolder(std::shared_ptr<ListedFolder> folder, const std::string& path,
                            std::size_t& found) {
  const int dir_fd = folder->fd();
  // For "/" the prefix stays "/" rather than "//". The path is not empty here, as stat fails on an
  // empty one.
  const std::string prefix = path.back() == '/' ? path : path + "/";
  const std::uint64_t folder_device = descent_.back().device;
  // Where the listing's inode numbers are the files' own, a regular file needs no status.
  struct statfs file_system;
  const bool numbers_are_inodes =
      ::fstatfs(dir_fd, &file_system) == 0 && ListingGivesInodes(file_system.f_type);
  enum class Kind { kFile, kFolder, kDangling };
  struct Entry {
    std::string name;
    Kind kind;
    Identity identity;
  };
  std::vector<Entry> entries;
  std::vector<std::string> links;
  const bool listed =
      ForEachEntry(dir_fd, [&](const char* name, unsigned char type, std::uint64_t inode) {
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
        const bool ttf = HasTtfEnding(name);
        // Links and unknown types may turn out to be folders, so they stay in. "notes.txt" listed
        // as a regular file is dropped here without a status call.
        const bool may_be_folder = settings_.recursive && type != DT_REG;
        if (!ttf && !may_be_folder) return;
        struct stat status;
        Identity identity{folder_device, inode};
        // A folder needs its status even where inode numbers match: at a mount point the listing
        // gives the number of the folder underneath, and the device is needed as well.
        if (type == DT_UNKNOWN || type == DT_DIR || (type == DT_REG && !numbers_are_inodes)) {
          if (::fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
          type = S_ISREG(status.st_mode)   ? DT_REG
                 : S_ISDIR(status.st_mode) ? DT_DIR
                 : S_ISLNK(status.st_mode) ? DT_LNK
                                           : DT_UNKNOWN;
          identity = Identity{static_cast<std::uint64_t>(status.st_dev),
                              static_cast<std::uint64_t>(status.st_ino)};
        }
        // Comes after the status call, so a link that was listed as unknown is handled here too.
        if (type == DT_LNK) {
          if (!settings_.follow_symlinks) {
            if (ttf) links.emplace_back(name);
            return;
          }
          if (::fstatat(dir_fd, name, &status, 0) != 0) {
            // A dangling link: the engine's open says so.
            if (ttf) entries.push_back({name, Kind::kDangling, {0, 0}});
            return;
          }
          type = S_ISREG(status.st_mode) ? DT_REG : S_ISDIR(status.st_mode) ? DT_DIR : DT_UNKNOWN;
          // The identity becomes the target's, so the item key and the loop check see the real
          // file or folder.
          identity = Identity{static_cast<std::uint64_t>(status.st_dev),
                              static_cast<std::uint64_t>(status.st_ino)};
        }
        if (type == DT_REG && ttf) {
          entries.push_back({name, Kind::kFile, identity});
        } else if (type == DT_DIR && settings_.recursive) {
          entries.push_back({name, Kind::kFolder, identity});
        }
      });
  if (!listed) {
    // A listing that fails part-way gives this one failed item; the entries read so far are
    // dropped.
    return emit_(PathItem(path, "path:" + path, "cannot read the folder: " + ErrorText(errno),
                          engine::FailureKind::kCannotOpen));
  }
  // Byte order, with files and folders mixed: "B.ttf" comes before "a.ttf".
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  std::sort(links.begin(), links.end());
  for (const std::string& link : links) {
    note_("skipped the symbolic link " + prefix + link +
          " (give --follow-symlinks to follow links in folders)");
  }
  for (Entry& entry : entries) {
    std::string entry_path = prefix + entry.name;
    if (entry.kind != Kind::kFolder) {
      // The key is built from the prefix again because entry_path may already have been moved
      // from: the order in which arguments are evaluated is not fixed.
      FontItem item = PathItem(std::move(entry_path),
                               entry.kind == Kind::kFile
                                   ? IdentityKey(entry.identity.device, entry.identity.inode)
                                   : "path:" + prefix + entry.name);
      // Keeps the folder's descriptor open for as long as the item lives.
      item.folder = folder;
      item.name = std::move(entry.name);
      item.device = entry.identity.device;
      item.inode = entry.identity.inode;
      // Dangling links count too; the count runs through all levels of one named folder.
      ++found;
      if (!emit_(std::move(item))) return false;
      continue;
    }
    // Compared with the named folder's device, not the parent's.
    if (settings_.one_file_system && entry.identity.device != start_device_) continue;
    // Only the folders above are compared, so one reached by two links side by side is listed
    // under both.
    if (std::find(descent_.begin(), descent_.end(), entry.identity) != descent_.end()) {
      note_("skipped the folder " + entry_path + ": it is a folder it lies in (a loop)");
      continue;
    }
    // Each level of the recursion holds one folder, so the depth is the lister's own share.
    if (!budget_->WaitForRoom(descent_.size(), before_wait_, stopped_)) return false;
    // As listed: relative to its folder, not through a link unless links are followed, and
    // only the folder the listing saw.
    const int fd = ::openat(dir_fd, entry.name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC |
                                (settings_.follow_symlinks ? 0 : O_NOFOLLOW));
    struct stat status;
    int error = fd < 0 ? errno : ::fstat(fd, &status) != 0 ? errno : 0;
    if (error == 0 && !(Identity{static_cast<std::uint64_t>(status.st_dev),
                                 static_cast<std::uint64_t>(status.st_ino)} == entry.identity)) {
      // ESTALE stands for another folder under the same name, so that it takes the same way out as
      // a failed open.
      error = ESTALE;
    }
    if (error != 0) {
      if (fd >= 0) ::close(fd);
      const bool changed = error == ESTALE || error == ELOOP || error == ENOTDIR;
      if (!emit_(PathItem(entry_path, "path:" + entry_path,
                          changed ? "the folder changed after the listing: it is no longer the "
                                    "folder that was listed; it was not searched"
                                  : "cannot read the folder: " + ErrorText(error),
                          changed ? engine::FailureKind::kChangedDuringRepair
                                  : engine::FailureKind::kCannotOpen))) {
        return false;
      }
      continue;
    }
    descent_.push_back(entry.identity);
    const bool going = ListFolder(Hold(fd), entry_path, found);
    // Popped before the result is tested, so that a stop also leaves descent_ as it was.
    descent_.pop_back();
    if (!going) return false;
  }
  return true;
}

bool ReadPathList(int fd, bool null_separated, int wake_fd,
                  const std::function<bool(std::string&&)>& wanted,
                  const std::function<void()>& before_wait) {
  const char separator = null_separated ? '\0' : '\n';
  // Holds a path cut by the end of a read: "a.ttf\nb." followed by "ttf\n" gives "a.ttf" and
  // "b.ttf".
  std::string pending;
  char buffer[65536];
  for (;;) {
    if (before_wait) before_wait();
    if (wake_fd >= 0) {
      struct pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return false;
      // Tested before the list is read, so a stop wins over waiting input. The list's own events
      // need no test: read reports the end or the error.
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
      // Being told to stop is not a read error, hence true.
      if (!pending.empty() && !wanted(std::move(pending))) return true;
      // A moved-from string has no set content, so it is cleared before reuse.
      pending.clear();
    }
    pending.append(buffer + start, static_cast<std::size_t>(got) - start);
  }
  // The last path may lack its separator.
  if (!pending.empty()) wanted(std::move(pending));
  return true;
}

}  // namespace refit::cli
