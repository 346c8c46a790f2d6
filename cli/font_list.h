// The font files that fontrefit's paths name, produced one by one as they are found.
#ifndef TTFREFIT_CLI_FONT_LIST_H_
#define TTFREFIT_CLI_FONT_LIST_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cli/font_item.h"
#include "engine/repair_outcome.h"

namespace refit::cli {

// How many listed folders may be open at once: the lister waits for the items of others to be
// done before it opens more.
class FolderBudget {
 public:
  explicit FolderBudget(std::size_t limit) : limit_(limit) {}

  // Waits while `limit` folders or more are open and some of them are held by items (more than
  // `own`, the lister's own), running `before_wait` first; false when `stopped` says to stop.
  // Without a limit it returns at once.
  bool WaitForRoom(std::size_t own, const std::function<void()>& before_wait,
                   const std::function<bool()>& stopped);
  void Opened();
  void Closed();

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::size_t limit_;  // 0: none
  std::size_t open_ = 0;
};

struct ListSettings {
  bool follow_symlinks = false;      // follow symbolic links found in folders
  bool recursive = false;            // search sub-folders too
  bool one_file_system = false;      // never into a sub-folder on another file system
  std::size_t max_open_folders = 0;  // listed folders open at once; 0: no limit
};

// Turns paths into font items. A path that is a folder (or a link to one) stands for its
// entries whose names end in ".ttf" in any case and that are regular files, sorted by name; a
// symbolic link in a folder is skipped, with a note, unless links are followed. Recursive: the
// sub-folders' fonts too, each sub-folder's where its name falls in the order; links to folders
// only when links are followed; with one_file_system no sub-folder on another file system than
// its named folder; a folder that is one of those above it (a loop) is skipped with a note. Any
// other path stands for itself; a named link is followed. Each folder costs one listing (and one
// fstatfs); each entry a fstatat only where the listing's type and inode do not tell what it is
// (links, sub-folders, file systems whose listings give other numbers than their inodes); named
// paths one stat each. Sub-folders are opened relative to their folder as listed.
class FontLister {
 public:
  // `emit` takes each item; when it returns false the lister stops. `note` takes warnings
  // about folders and skipped links, for standard error. With a limit on open folders,
  // `before_wait` runs before the lister waits for room (it hands over the items it holds) and
  // `stopped` tells it to stop waiting.
  FontLister(ListSettings settings, std::function<bool(FontItem&&)> emit,
             std::function<void(const std::string&)> note,
             std::function<void()> before_wait = nullptr, std::function<bool()> stopped = nullptr);

  // False once `emit` has asked to stop.
  bool AddPath(const std::string& path);

  std::size_t empty_folders() const { return empty_folders_; }

 private:
  struct Identity {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const Identity&) const = default;
  };
  bool AddFolder(const std::string& path);
  // Lists `folder` (shown as `path`, the last of descent_) and emits its fonts, and recursively
  // those of its sub-folders; `found` counts the fonts emitted.
  bool ListFolder(std::shared_ptr<ListedFolder> folder, const std::string& path,
                  std::size_t& found);
  std::shared_ptr<ListedFolder> Hold(int fd);

  ListSettings settings_;
  std::function<bool(FontItem&&)> emit_;
  std::function<void(const std::string&)> note_;
  std::function<void()> before_wait_;
  std::function<bool()> stopped_;
  std::shared_ptr<FolderBudget> budget_;
  std::vector<Identity> descent_;  // the folders from the named one to the one being listed
  std::uint64_t start_device_ = 0;
  std::size_t empty_folders_ = 0;
};

// Reads the paths of a --files-from stream: one per line (a trailing carriage return is part of
// the name) or, NUL-separated, one per NUL byte; empty entries are skipped. Stops early when
// `wanted` returns false or when `wake_fd` (if not -1) becomes readable. False, with errno, on a
// read error.
// `before_wait` (if given) runs before each read that may wait for input.
bool ReadPathList(int fd, bool null_separated, int wake_fd,
                  const std::function<bool(std::string&&)>& wanted,
                  const std::function<void()>& before_wait = nullptr);

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_FONT_LIST_H_
