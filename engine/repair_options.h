// The engine's seams and options: how it opens files, takes its read buffer, prints its console
// lines, waits for another holder of a file, and (for tests) how its writes can be made to fail.
#ifndef TTFREFIT_ENGINE_REPAIR_OPTIONS_H_
#define TTFREFIT_ENGINE_REPAIR_OPTIONS_H_

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace refit::engine {

// An open font and the host path it was opened by. `path` is what the engine files the
// font's record under and checks, before the first write, to still name the open file (by its
// device and inode, or on Windows its volume and file index); empty when the stream has no
// path (a memory stream), and then a repair that needs a record fails untouched. `status`,
// when `status_known`, is the status of the stream's descriptor that the opener took: the
// engine does not ask for it again.
struct OpenedFile {
  std::FILE* stream = nullptr;
  std::string path;
  struct stat status {};
  bool status_known = false;
};

// How the engine opens its file: the path and mode of std::fopen ("r+b" to repair, "rb" to
// check), and the open stream with its host path back (a null stream when it did not open,
// with errno saying why). The command line opens host paths; the dialog programs hand paths in
// their own notation and pass an opener that maps them and returns the host path it opened.
// An opener that opens entries of a folder listing as the listing saw them fails with errno
// ESTALE for an entry that is no longer the file listed; the engine reports that as
// FailureKind::kChangedDuringRepair.
using FileOpener = OpenedFile (*)(const char* path, const char* mode);

// A file found by a folder listing, to be opened as the listing saw it: the entry `name` (one
// path component) of the open folder `folder_fd`, which must still be the file of `device` and
// `inode` (the listing's status of the entry; with `follow_links`, of the file a link there leads
// to). Without `follow_links` a symbolic link at the entry is not opened. The descriptor stays
// the caller's; it must stay open for the call.
struct ListedEntry {
  int folder_fd = -1;
  std::string name;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool follow_links = false;
};

// Takes the read buffers of a table pass (the 20000-byte buffer, and for a longer file a larger
// read block, which the pass can do without); the engine gives them back with std::free.
using BufferAllocator = void* (*)(std::size_t size);

// Where the engine's console lines go.
using ConsoleSink = std::function<void(std::string_view text)>;

// Called before each system call of a commit that changes or flushes a file (the record's write,
// its flushes, each write to the font, the font's flush, the record's removal, and the writes
// that undo a failed commit), numbered from 0 within the commit. Returning false makes that call
// fail as on a full disk (ENOSPC). For fault-injection tests; none by default.
using WriteProbe = std::function<bool(unsigned step)>;

// How long a repair waits for another repair or check of the same file by default.
inline constexpr std::chrono::milliseconds kDefaultLockWait{5000};

inline constexpr std::size_t kReadBufferSize = 20000;
inline constexpr std::uint32_t kChecksumAdjustmentBase = 0xB1B0AFBA;

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_REPAIR_OPTIONS_H_
