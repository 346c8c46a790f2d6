// The POSIX file calls that holding the font, recovery and the commit share
// (engine/in_place_commit*.cpp): positioned reads and writes that go on after EINTR, flushing a
// folder, and the record file a font's attribute names.
#ifndef TTFREFIT_ENGINE_IN_PLACE_COMMIT_FILES_H_
#define TTFREFIT_ENGINE_IN_PLACE_COMMIT_FILES_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/commit_journal.h"

namespace refit::engine::detail {

FileIdentity IdentityFrom(const struct stat& status);

// Set when a write of this thread failed with EFBIG: past the file size limit the kernel raises
// SIGXFSZ with that error, and only then (see SignalHold).
extern thread_local bool t_file_too_large;

// Writes the whole span; `written`, when given, counts the bytes written before a failure.
bool WriteAt(int fd, const char* data, std::size_t size, std::uint64_t at,
             std::size_t* written = nullptr);
// Reads the whole span; false on an error or at the end of the file.
bool ReadAt(int fd, char* data, std::size_t size, std::uint64_t at);

// Flushes a folder's entries (a created or removed record) to the device.
bool FlushFolder(const std::string& folder);

std::string BaseNameOf(const std::string& path);

// The record file the font's attribute names: a reused record file or a record file of its own
// beside the font (a plain name, in the font's folder), or one in the state folder (a full
// path). Empty when the value names no record file.
std::string RecordPathFromAttribute(std::string_view value, const std::string& font_path);

// Removes a record file that a font named, once no process holds it.
void RemoveUnusedRecordFile(const std::string& path);

}  // namespace refit::engine::detail

#endif  // TTFREFIT_ENGINE_IN_PLACE_COMMIT_FILES_H_
