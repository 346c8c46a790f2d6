// Whether a record file found where a repair looks for one is a record of ours. Records lie in
// folders that other users may write (a group's font folder, a 1777 folder, a share without
// extended attributes), so a file there is outside input until its owner, type, links, mode and
// place show that a repair of this user (or of the font's owner, or the superuser) made it.
#ifndef TTFREFIT_ENGINE_RECORD_TRUST_H_
#define TTFREFIT_ENGINE_RECORD_TRUST_H_

#include <string>

#include "engine/host_types.h"

namespace refit::engine {

// What a found record file is.
enum class RecordOrigin {
  kOurs,     // a regular file with one link, owned by a trusted user, writable by its owner only
  kForeign,  // plainly not a record of ours (a link, not a regular file, another user's file):
             // never applied; the repair makes its own record elsewhere
  kSuspect,  // a trusted user's file in a state our repairs never leave it in (more links,
             // writable by others, far too large, outside its owner's state folder): never
             // applied, and the font is left alone
};

struct FoundRecord {
  RecordOrigin origin = RecordOrigin::kForeign;
  std::string why;    // for kForeign and kSuspect: what is wrong with it, for people
  std::string bytes;  // for kOurs: the file's bytes
};

// Looks at the record file at `path` without following a link and judges it; for kOurs reads it.
// `font_owner` is the owner of the font the record would be applied to. `in_state_folder`: the
// path is a state-folder record, which must lie in its owner's state folder. False, with errno,
// when there is no such file (ENOENT, ENOTDIR) or it cannot be looked at or read.
bool ReadRecordFile(const std::string& path, uid_t font_owner, bool in_state_folder,
                    FoundRecord& found);

// The folder where `user`'s repairs put records of their own: for the user running this process
// the state folder its environment names ($XDG_STATE_HOME/ttfrefit, else ~/.local/state/ttfrefit),
// for another user the default one under that user's home folder. Empty when unknown.
std::string StateFolderOf(uid_t user);

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_RECORD_TRUST_H_
