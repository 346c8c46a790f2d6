// What one engine keeps during a repair besides its options: the staged writes, the directory
// it read, and what went wrong while reading. Not part of the interface.
#ifndef TTFREFIT_ENGINE_DETAIL_ENGINE_STATE_H_
#define TTFREFIT_ENGINE_DETAIL_ENGINE_STATE_H_

#include <string>

#include "engine/staged_writes.h"
#include "engine/table_record.h"

namespace refit::engine::detail {

struct EngineState {
  StagedWrites staged;
  TableDirectory directory;  // read once per repair, by RepairFont
  bool have_directory = false;
  bool short_read = false;  // a read of the file ended before the bytes it asked for
  std::string read_error;   // why RewriteNameRecords could not read a record
};

}  // namespace refit::engine::detail

#endif  // TTFREFIT_ENGINE_DETAIL_ENGINE_STATE_H_
