// The engine's few calls on the host's files that differ between POSIX and Windows, one
// implementation per platform (engine/posix/, engine/win32/), chosen by the build: opening a
// font (OpenHostFile, engine/font_repair.h), telling a read-only one, and a positioned read past a
// stream's buffer.
#ifndef TTFREFIT_ENGINE_HOST_FILE_H_
#define TTFREFIT_ENGINE_HOST_FILE_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/repair_options.h"

namespace refit::engine {

// True when `path` is a regular file that is read-only (on POSIX: without its owner's write
// permission; on Windows: with the read-only attribute).
bool IsReadOnlyFile(const char* path);

// Reads up to `size` bytes at `position` of the open file `descriptor` without moving the
// position its stream reads from; returns how many it got (fewer at the end or on an error).
std::size_t ReadDescriptorAt(int descriptor, unsigned char* buffer, std::size_t size,
                             std::uint64_t position);

// The entry of a folder listing, opened relative to its folder (no link followed unless the
// entry says so) with the read-only rule of OpenHostFile, and only when it is the file listed:
// else null with errno ESTALE, before anything of it is read. `status` is the descriptor's.
// Windows lists folders by its own means and opens no listed entry (null, errno ENOSYS).
std::FILE* OpenListedEntry(const ListedEntry& entry, bool update, struct stat& status);

// True when the listed entry is a regular file without its owner's write permission.
bool IsReadOnlyEntry(const ListedEntry& entry);

// While on, the fonts of one folder share one listing of it for the look-ups of their records
// and stored names, made when the folder's first font asks (Windows: Wine reads a whole folder
// to answer for a name it does not hold). A record that appears after the listing still stops a
// repair's write: the record's own create refuses its taken name. A check trusts the listing.
// For a run over a list of fonts (fontrefit.exe); off by default. POSIX finds its records by the
// font's attribute and has nothing to share.
void ShareFolderListings(bool share);

// True when the listed entry is, as the listing saw it, a symbolic link itself (its status, not
// followed, has the listed identity).
bool ListedEntryIsLink(const ListedEntry& entry);

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_HOST_FILE_H_
