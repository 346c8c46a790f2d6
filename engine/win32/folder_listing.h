// The font folders' listings that a run shares among its fonts (ShareFolderListings,
// engine/host_file.h). Wine answers the look-up of a name that a folder does not hold by
// reading the whole folder (it tells no case apart on a file system that does), and every
// font's repair looks for its record beside it and asks for its stored name: in a folder of
// 1,000 fonts each font cost several such reads. A listing made once per folder answers both.
//
// A listing only ever spares a look-up: a record it does not show may have appeared since it
// was made (an interrupted repair of another process), so the commit's own create of the
// record (CREATE_NEW, which refuses a taken name) still stops a write; see in_place_commit_win32.
#ifndef TTFREFIT_ENGINE_WIN32_FOLDER_LISTING_H_
#define TTFREFIT_ENGINE_WIN32_FOLDER_LISTING_H_

#include <string>

namespace refit::engine::win32 {

// What the shared listing of `folder` says of the entry `name`.
enum class Listed {
  kUnknown,  // not sharing, or the folder cannot be listed: look the name up
  kAbsent,   // not in the folder when it was listed (nor made by this process since)
  kPresent,  // in the folder, or made by this process since
};

// Turns sharing on or off; off forgets every listing.
void SetSharing(bool share);
bool Sharing();

// Whether `folder` (a full path, as GetFullPathNameA gives it) holds `name`, compared as
// Windows compares names (without case), from its listing, which is made when first asked for.
Listed LookUp(const std::string& folder, const std::string& name);

// The name under which `folder` stores the file `name` (its long name, its case), when the
// listing knows exactly one; else false, and the caller asks the system.
bool StoredName(const std::string& folder, const std::string& name, std::string& stored);

// This process made or removed `name` in `folder`: the listing follows.
void NoteMade(const std::string& folder, const std::string& name);
void NoteRemoved(const std::string& folder, const std::string& name);

}  // namespace refit::engine::win32

#endif  // TTFREFIT_ENGINE_WIN32_FOLDER_LISTING_H_
