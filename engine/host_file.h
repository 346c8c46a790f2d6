// The engine's few calls on the host's files that differ between POSIX and Windows, one
// implementation per platform (engine/posix/, engine/win32/), chosen by the build: opening a
// font, telling a read-only one, and a positioned read past a stream's buffer.
#ifndef TTFREFIT_ENGINE_HOST_FILE_H_
#define TTFREFIT_ENGINE_HOST_FILE_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace refit::engine {

// OpenHostFile (engine/font_repair.h), giving the status of the open file in `status` when
// `known` is set: the engine takes it as the status before the lock rather than asking again.
std::FILE* OpenHostFileWithStatus(const char* path, const char* mode, struct stat& status,
                                  bool& known);

// True when `path` is a regular file that is read-only (on POSIX: without its owner's write
// permission; on Windows: with the read-only attribute).
bool IsReadOnlyFile(const char* path);

// Reads up to `size` bytes at `position` of the open file `descriptor` without moving the
// position its stream reads from; returns how many it got (fewer at the end or on an error).
std::size_t ReadDescriptorAt(int descriptor, unsigned char* buffer, std::size_t size,
                             std::uint64_t position);

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_HOST_FILE_H_
