// The font files that fontrefit's paths name, produced one by one as they are found.
#ifndef TTFREFIT_CLI_FONT_LIST_H_
#define TTFREFIT_CLI_FONT_LIST_H_

#include <functional>
#include <string>
#include <vector>

#include "engine/repair_outcome.h"

namespace refit::cli {

struct FontItem {
  std::string path;
  std::string error;  // set when the item cannot be repaired before the engine sees it
  engine::FailureKind failure = engine::FailureKind::kNone;
  // Which file the path names: device and inode where they are known, else the path. Items with
  // one key are repaired one after another.
  std::string key;
};

struct ListSettings {
  bool follow_symlinks = false;  // follow symbolic links found in folders
};

// Turns paths into font items. A path that is a folder (or a link to one) stands for its
// entries whose names end in ".ttf" in any case and that are regular files, not those of
// sub-folders, sorted by name; a symbolic link in a folder is skipped, with a note, unless links
// are followed. Any other path stands for itself; a named link is followed. Each folder costs one
// listing, each entry at most one fstatat; named paths one stat each.
class FontLister {
 public:
  // `emit` takes each item; when it returns false the lister stops. `note` takes warnings
  // about folders and skipped links, for standard error.
  FontLister(ListSettings settings, std::function<bool(FontItem&&)> emit,
             std::function<void(const std::string&)> note);

  // False once `emit` has asked to stop.
  bool AddPath(const std::string& path);

  std::size_t empty_folders() const { return empty_folders_; }
  std::size_t skipped_links() const { return skipped_links_; }

 private:
  bool AddFolder(const std::string& path);

  ListSettings settings_;
  std::function<bool(FontItem&&)> emit_;
  std::function<void(const std::string&)> note_;
  std::size_t empty_folders_ = 0;
  std::size_t skipped_links_ = 0;
};

// Every item for `paths`, with the notes; for tests and small callers.
std::vector<FontItem> ListFonts(const std::vector<std::string>& paths,
                                std::vector<std::string>& notes, ListSettings settings = {});

// True when the name ends in ".ttf", in any case.
bool HasTtfEnding(std::string_view name);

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
