#include "tests/support/coverage_flush.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#ifdef TTFREFIT_COVERAGE
// libgcov's own calls, linked by --coverage.
extern "C" void __gcov_dump(void);
extern "C" void __gcov_reset(void);
#endif

namespace refit::test {

void FlushCoverage() {
#ifdef TTFREFIT_COVERAGE
  // The counts are files: a file size limit that a test set for its own writes must not stop
  // them (nor raise SIGXFSZ). The soft limit goes up to the hard one while they are written.
  struct rlimit limit;
  const bool limited = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != limit.rlim_max;
  if (limited) {
    const struct rlimit raised = {limit.rlim_max, limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &raised);
  }
  // A dump marks the counts as written; the reset clears them and that mark, so the next dump
  // (or the exit handler) writes again.
  __gcov_dump();
  __gcov_reset();
  if (limited) ::setrlimit(RLIMIT_FSIZE, &limit);
#endif
}

void FlushAndKill() {
  FlushCoverage();
  for (;;) ::raise(SIGKILL);
}

void FlushAndExit(int status) {
  FlushCoverage();
  ::_exit(status);
}

}  // namespace refit::test
