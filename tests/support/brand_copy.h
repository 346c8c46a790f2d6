// A brand copy of a real font: the same font with the brand word in one of its Windows naming
// strings and its string storage start moved two bytes back (every record offset two more), so
// that the names read as before and a Rebase repair rewrites the whole naming table.
#ifndef TTFREFIT_TESTS_SUPPORT_BRAND_COPY_H_
#define TTFREFIT_TESTS_SUPPORT_BRAND_COPY_H_

#include <string>

namespace refit::test {

// The brand copy of the font `bytes`; empty when the font has no Windows naming string of at
// least four bytes to carry the brand.
std::string MakeBrandCopy(const std::string& bytes);

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_SUPPORT_BRAND_COPY_H_
