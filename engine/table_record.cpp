/*
 * Turns the first bytes of a font file into a checked TableDirectory that other code can search by
 * tag. ReadTableDirectory works from the outside in: file size, offset table, version, table
 * count, then each record, so every step relies on bounds already proved. The first check that
 * does not hold ends the read with a message and a failure kind. TagText and Hex32 only shape
 * values for those messages, and FindTable searches the finished records in order.
 */
#include "engine/table_record.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/field_io.h"
#include "engine/font_bytes.h"

namespace refit::engine {
namespace {

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

bool KnownSfntVersion(std::uint32_t version) {
  return version == 0x00010000 ||  // TrueType outlines
         version == 0x74727565 ||  // 'true', older Apple TrueType
         version == 0x4F54544F;    // 'OTTO', CFF outlines; the same directory and checksums
}

}  // namespace

// Backslash and quote are escaped too, so an escape cannot be confused with literal text and a tag
// stays readable inside the quotes of a message: the bytes 61 27 62 00 give a\x27b\x00.
std::string TagText(const unsigned char tag[4]) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (tag[i] >= 0x20 && tag[i] < 0x7F && tag[i] != '\\' && tag[i] != '\'') {
      text += static_cast<char>(tag[i]);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", tag[i]);
      text += escaped;
    }
  }
  return text;
}

const TableRecord* FindTable(const TableDirectory& directory, std::string_view tag) {
  // The view need not end in a null, so its length is checked before memcmp reads four bytes. The
  // pointer returned below points into directory.records and lasts only until that vector changes.
  if (tag.size() != 4) return nullptr;
  for (const TableRecord& record : directory.records) {
    if (std::memcmp(record.tag, tag.data(), 4) == 0) return &record;
  }
  return nullptr;
}

bool ReadTableDirectory(FontBytes& bytes, TableDirectory& directory, std::string& error,
                        FailureKind* kind) {
  // Clears what an earlier read left. After a failure the directory may be partly filled, so it is
  // usable only when the result is true; likewise the failure kind, which stays kDamaged on
  // success.
  directory = TableDirectory{};
  FailureKind ignored;
  FailureKind& failure = kind ? *kind : ignored;
  // Most failures below are of a font whose structure does not hold; the others say so.
  failure = FailureKind::kDamaged;
  if (!bytes.FindSize()) {
    error = "cannot find the end of the file";
    failure = FailureKind::kReadError;
    return false;
  }
  directory.file_size = bytes.size();
  if (directory.file_size == 0) {
    error = "not a font: the file is empty";
    failure = FailureKind::kNotAFont;
    return false;
  }
  if (directory.file_size < kOffsetTableSize) {
    error = "not a font: the file is " + std::to_string(directory.file_size) +
            " bytes, too short for the 12-byte offset table";
    failure = FailureKind::kNotAFont;
    return false;
  }

  unsigned char header[kOffsetTableSize];
  if (bytes.Read(0, header, sizeof header) != sizeof header) {
    error = "cannot read the offset table";
    failure = FailureKind::kReadError;
    return false;
  }
  directory.sfnt_version = LoadBE32(header);
  // Tested before the known versions, or a collection would be reported as not being a font.
  if (directory.sfnt_version == 0x74746366) {  // 'ttcf'
    error = "a TrueType collection: collections are not supported";
    failure = FailureKind::kCollection;
    return false;
  }
  if (!KnownSfntVersion(directory.sfnt_version)) {
    error = "not a TrueType font: unknown sfnt version " + Hex32(directory.sfnt_version);
    failure = FailureKind::kNotAFont;
    return false;
  }
  std::uint32_t num_tables = LoadBE16(header + 4);
  if (num_tables == 0) {
    error = "the font has no tables (numTables is 0)";
    return false;
  }
  // Ten tables end the directory at 12 + 16 * 10 = 172. The count has 16 bits, so the buffers
  // sized from it below stay near 1 MB at most.
  std::uint64_t directory_end = kOffsetTableSize + std::uint64_t{kTableRecordSize} * num_tables;
  if (directory_end > directory.file_size) {
    error = "the table directory (" + std::to_string(num_tables) + " records, up to byte " +
            std::to_string(directory_end) + ") runs past the end of the file (" +
            std::to_string(directory.file_size) + " bytes)";
    return false;
  }

  directory.records.resize(num_tables);
  std::vector<unsigned char> records(std::size_t{kTableRecordSize} * num_tables);
  if (bytes.Read(kOffsetTableSize, records.data(), records.size()) != records.size()) {
    error = "cannot read the table directory";
    failure = FailureKind::kReadError;
    return false;
  }
  for (std::uint32_t k = 0; k < num_tables; ++k) {
    const unsigned char* entry = records.data() + std::size_t{kTableRecordSize} * k;
    TableRecord& record = directory.records[k];
    std::memcpy(record.tag, entry, 4);
    record.check_sum = LoadBE32(entry + 4);
    record.offset = LoadBE32(entry + 8);
    record.length = LoadBE32(entry + 12);
    // Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and pass.
    // A table may end exactly at the end of the file.
    std::uint64_t table_end = std::uint64_t{record.offset} + record.length;
    if (table_end > directory.file_size) {
      error = "table directory record " + std::to_string(k) + " ('" + TagText(record.tag) +
              "'): offset " + std::to_string(record.offset) + " + length " +
              std::to_string(record.length) + " runs past the end of the file (" +
              std::to_string(directory.file_size) + " bytes)";
      return false;
    }
    // A table over the directory would take in the checksums the pass writes there, and no
    // checksum could then be right after the pass.
    if (record.length > 0 && record.offset < directory_end) {
      error = "table directory record " + std::to_string(k) + " ('" + TagText(record.tag) +
              "'): the table at offset " + std::to_string(record.offset) +
              " overlaps the table directory (bytes 0 to " + std::to_string(directory_end - 1) +
              ")";
      return false;
    }
  }
  if (bytes.read_error()) {
    error = "read error in the table directory";
    failure = FailureKind::kReadError;
    return false;
  }
  return true;
}

}  // namespace refit::engine
