#!/usr/bin/env bash
# How much of the engine the tests run: builds the suite with gcov's counts in the engine into
# build-coverage/ (or $COVERAGE_BUILD_DIR), replays the fuzz target's stored inputs and the
# sample fonts through it (fuzz_input_driver, as the test EngineFuzzStoredInputs does), then runs
# the whole ctest suite, and prints the line coverage of each engine/*.cpp and the total for
# both. Left out of the suite's run: EngineFuzzSanitized (its own clang build, which counts
# nothing here) and the tests labelled Package (they build the package and other projects the
# ordinary way), as in the sanitizer pass of scripts/test.sh. $JOBS parallel jobs (default: one
# per core, capped by the available memory); extra arguments go to ctest. The exit status is
# ctest's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${COVERAGE_BUILD_DIR:-$top/build-coverage}
source "$top/scripts/jobs.sh"
jobs=$(refit_jobs)
bash "$top/scripts/install-deps.sh" test

echo "== Build with gcov's counts in the engine ($build, $jobs jobs)"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTTFREFIT_COVERAGE=ON \
  -DTTFREFIT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"

report() { /usr/bin/python3 "$top/scripts/coverage_report.py" "$build" "$top" "$@"; }
# The counts add up over runs: each figure starts from none.
forget_counts() { find "$build" -name '*.gcda' -delete; }

echo "== The fuzz target over its stored inputs and the sample fonts"
forget_counts
"$build/tests/engine/fuzz_input_driver" "$top/tests/engine/fuzz_inputs" "$top/samples/fonts" \
  | tail -n 1
fuzz=$(report "the fuzz target's stored inputs and the sample fonts" --missing)

echo "== The whole suite"
forget_counts
status=0
(cd "$build" && ctest --output-on-failure -j"$jobs" -E '^EngineFuzzSanitized$' -LE Package "$@") ||
  status=$?
suite=$(report "the whole suite" --missing)

echo
echo "$fuzz"
echo
echo "$suite"
exit $status
