// Fonts for the commit's tests whose repair is written in more than one positioned write, so
// that the commit takes a record also without durability.
#ifndef TTFREFIT_TESTS_ENGINE_COMMIT_SUBJECTS_H_
#define TTFREFIT_TESTS_ENGINE_COMMIT_SUBJECTS_H_

#include <string>

#include "tests/support/font_builder.h"

namespace refit::test {

// `options` with 8 KiB of a private table before every other table: the directory's checksums
// stay in the file's first page, the fields the repair writes in the tables move two pages on.
inline FontOptions AcrossPages(FontOptions options) {
  options.extra_tables.push_back({"zpad", std::string(8192, '\x5a')});
  options.table_order.insert(options.table_order.begin(), "zpad");
  return options;
}

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_ENGINE_COMMIT_SUBJECTS_H_
