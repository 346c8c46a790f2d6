// Coverage counts of processes that end without running their exit handlers. A test child that
// ends with _exit() or is killed (SIGKILL at a chosen step) would lose what it ran in a build
// with gcov's instrumentation (scripts/coverage.sh); these write the counts out first. In any
// other build they do nothing.
#ifndef TTFREFIT_TESTS_SUPPORT_COVERAGE_FLUSH_H_
#define TTFREFIT_TESTS_SUPPORT_COVERAGE_FLUSH_H_

namespace refit::test {

// Writes this process's coverage counts out and starts them again from zero, so that a later
// flush or the normal exit adds only what ran since.
void FlushCoverage();

// FlushCoverage, then SIGKILL to this process: a kill at a chosen point, as counted as any run.
[[noreturn]] void FlushAndKill();

// FlushCoverage, then _exit(status).
[[noreturn]] void FlushAndExit(int status);

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_SUPPORT_COVERAGE_FLUSH_H_
