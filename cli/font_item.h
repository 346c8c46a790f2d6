// One font of fontrefit's list, as every platform's listing produces it, and the folder an entry
// found in a folder is opened relative to.
#ifndef TTFREFIT_CLI_FONT_ITEM_H_
#define TTFREFIT_CLI_FONT_ITEM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/repair_outcome.h"

namespace refit::cli {

class FolderBudget;  // cli/font_list.h

// A folder the lister read, held open for the items listed from it: the engine opens each of
// them relative to it. Closed when the last of them is done.
class ListedFolder {
 public:
  ListedFolder(int fd, bool follow_links, std::shared_ptr<FolderBudget> budget);
  ~ListedFolder();
  ListedFolder(const ListedFolder&) = delete;
  ListedFolder& operator=(const ListedFolder&) = delete;

  int fd() const { return fd_; }
  bool follow_links() const { return follow_links_; }

 private:
  int fd_;
  bool follow_links_;
  std::shared_ptr<FolderBudget> budget_;
};

struct FontItem {
  std::string path;
  std::string error;  // set when the item cannot be repaired before the engine sees it
  engine::FailureKind failure = engine::FailureKind::kNone;
  // Which file the path names: device and inode where they are known, else the path. Items with
  // one key are repaired one after another.
  std::string key;
  // For an entry found in a folder: the folder, held open, and the entry's name and identity as
  // the listing saw them (of the file a followed link led to). Null for a path given by name.
  std::shared_ptr<const ListedFolder> folder;
  std::string name;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// True when the name ends in ".ttf", in any case.
bool HasTtfEnding(std::string_view name);

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_FONT_ITEM_H_
