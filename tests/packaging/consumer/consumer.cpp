// Uses the installed repair engine as another project would: repairs the font files it is given
// and prints one line per file, then the library's version.
#include <cstdio>

#include "engine/font_repair.h"
#include "engine/version.h"

static_assert(TTFREFIT_VERSION_NUMBER == TTFREFIT_VERSION_MAJOR * 10000 +
                                             TTFREFIT_VERSION_MINOR * 100 + TTFREFIT_VERSION_PATCH);

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    refit::engine::RebaseEngine engine;
    const refit::engine::RepairOutcome outcome = engine.RepairFont(argv[i]);
    std::printf("consumer: %s: %s, naming table %s\n", argv[i], outcome.ok ? "ok" : "failed",
                outcome.name_rewritten ? "rewritten" : "left alone");
    if (!outcome.ok) status = 1;
  }
  std::printf("consumer: ttfrefit engine %s\n", TTFREFIT_VERSION);
  return status;
}
