// Repaired copies: fontrefit's -o FILE, --output-dir DIR and "-" (standard input to standard
// output). The input is never written.
#ifndef TTFREFIT_CLI_COPY_REPAIR_H_
#define TTFREFIT_CLI_COPY_REPAIR_H_

#include <cstdio>
#include <functional>
#include <string>

#include "cli/file_report.h"
#include "engine/repair_options.h"

namespace refit::cli {

// Copies `input` to a new temporary file in `target`'s folder, repairs the copy, flushes it when
// `sync` is set, and renames it over `target`. A failure at any step removes the temporary file
// and leaves `target` as it was; `input` is only read. A `target` that is `input` itself (the same
// file by any name) fails before anything is made.
FileResult RepairToFile(const std::string& input, const std::string& target, bool sync,
                        const std::function<FileResult(const std::string&)>& repair);

// Reads a font from `in_fd` into a temporary file (in $TMPDIR, else /tmp), repairs it and
// writes it to `out_fd` (-1: nowhere, for a check). When the repair fails nothing is written.
FileResult RepairStream(int in_fd, int out_fd,
                        const std::function<FileResult(const std::string&)>& repair);

// For the engine: opens the descriptor set for the calling thread by RepairToFile and
// RepairStream, not the name. Any other thread gets the default host opener.
engine::OpenedFile OpenCopyFile(const char* path, const char* mode);

}  // namespace refit::cli

#endif  // TTFREFIT_CLI_COPY_REPAIR_H_
