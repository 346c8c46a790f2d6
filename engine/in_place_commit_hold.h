// Holding the open font for one repair or check: it must be a regular file, it is locked (an
// open-file-description lock: exclusive for a repair, shared for a check) from the first read to
// the last write, and its identity and size are taken under the lock and compared again before
// the first write. See docs/engine.md, "Crash-safe writes".
#ifndef TTFREFIT_ENGINE_IN_PLACE_COMMIT_HOLD_H_
#define TTFREFIT_ENGINE_IN_PLACE_COMMIT_HOLD_H_

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/commit_journal.h"
#include "engine/host_types.h"
#include "engine/repair_options.h"
#include "engine/repair_outcome.h"

namespace refit::engine {

// The system's text for an errno value ("No space left on device").
std::string ErrorText(int error);

// The open font of one repair or check.
class FontHold {
 public:
  FontHold() = default;
  FontHold(const FontHold&) = delete;
  FontHold& operator=(const FontHold&) = delete;
  ~FontHold();  // releases the lock

  // Checks that the opened stream is a regular file and locks it, waiting at most `wait` for
  // another holder. A stream without a file descriptor (a memory stream) is taken as it is,
  // unlocked. On failure says why in `error` and `kind`. The opener's path is kept: Unchanged
  // checks that it names the held file, and the record is filed under it, resolved.
  bool Take(const OpenedFile& opened, bool exclusive, std::chrono::milliseconds wait,
            std::string& error, FailureKind& kind);

  // The file was opened as the entry `name` of the open folder `folder_fd` (a folder listing's):
  // Unchanged then looks at that entry (not following a link unless `follow_links`) instead of
  // a path. The descriptor stays the caller's.
  void NameEntry(int folder_fd, std::string name, bool follow_links);

  bool has_descriptor() const { return fd_ >= 0; }
  // A descriptor on the font's open file: of its own for a repair (the lock outlasts the stream,
  // until the record is removed), the stream's for a check (which writes nothing).
  int fd() const { return fd_; }
  const FileIdentity& identity() const { return identity_; }
  // The owner of the held file, taken under the lock.
  uid_t owner() const { return owner_; }
  // The host path of the open file: the opener's path resolved (absolute, links and "." and
  // ".." resolved), when it still names the held file; empty when it does not or is unknown.
  // Resolved when first asked for.
  const std::string& host_path() const;
  // Sets the host path where it is known without resolving it (see
  // ThreadRecordFile::HostPathFor).
  void KnowHostPath(std::string path) const;
  // The opener's path, made absolute, when the last Unchanged found that it names the file itself
  // (a regular file, not a link to it), and it still does; else null. A relative path is made
  // absolute with the working folder when first asked for.
  const std::string* direct_path() const;

  // Whether the file's file system keeps extended attributes (the record's name), once a
  // look for a record has asked it; unknown (-1) before.
  int takes_attributes() const { return takes_attributes_; }
  void set_takes_attributes(bool takes) const { takes_attributes_ = takes ? 1 : 0; }

  // True when the file is still the one taken, of the same size, and the path (or the folder's
  // entry) still names it.
  bool Unchanged(std::string& error) const;

 private:
  // Unchanged for a file opened as a folder's entry.
  bool EntryNamesFile(std::string& error) const;

  int fd_ = -1;
  bool owns_fd_ = false;
  FileIdentity identity_;
  uid_t owner_ = 0;
  std::string given_path_;
  mutable std::string host_path_;
  mutable bool host_path_known_ = false;
  mutable std::string direct_path_;
  mutable bool given_names_file_ = false;
  mutable bool direct_path_made_ = false;
  mutable int takes_attributes_ = -1;
  int entry_folder_ = -1;
  std::string entry_name_;
  bool entry_follows_links_ = false;
};

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_IN_PLACE_COMMIT_HOLD_H_
