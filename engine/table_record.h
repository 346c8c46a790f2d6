// The table directory of a TrueType font: the offset table's numTables and one 16-byte record per
// table from file offset 12.
#ifndef TTFREFIT_ENGINE_TABLE_RECORD_H_
#define TTFREFIT_ENGINE_TABLE_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/repair_outcome.h"

namespace refit::engine {

class FontBytes;  // engine/font_bytes.h

// One table directory record, with the fields, order and widths it has in the file.
struct TableRecord {
  unsigned char tag[4];     // as read, compared byte for byte
  std::uint32_t check_sum;  // as read; replaced by the computed sum before it is written back
  std::uint32_t offset;     // start of the table, from the start of the file
  std::uint32_t length;     // length of the table without its padding
};
static_assert(sizeof(TableRecord) == 16, "a directory record is 16 bytes in the file");

inline constexpr std::uint32_t kOffsetTableSize = 12;
inline constexpr std::uint32_t kTableRecordSize = 16;

// The table directory as read and checked.
struct TableDirectory {
  std::uint64_t file_size = 0;
  std::uint32_t sfnt_version = 0;
  std::vector<TableRecord> records;  // in directory order
};

// Reads the offset table and the table directory and checks them: the file holds the offset
// table, is a TrueType or OpenType font, has at least one table, holds the whole directory, and
// every table lies inside the file and clear of the directory. On failure returns false and says
// why in `error` and, when `kind` is given, what kind of failure it is.
bool ReadTableDirectory(FontBytes& bytes, TableDirectory& directory, std::string& error,
                        FailureKind* kind = nullptr);

// The first record, in directory order, whose tag is `tag` (four characters), or null.
const TableRecord* FindTable(const TableDirectory& directory, std::string_view tag);

// The tag for messages: printable bytes as they are, others as \xNN.
std::string TagText(const unsigned char tag[4]);

}  // namespace refit::engine

#endif  // TTFREFIT_ENGINE_TABLE_RECORD_H_
