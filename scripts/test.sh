#!/usr/bin/env bash
# What CI runs: installs what is missing, checks the formatting of the C++ sources, builds
# everything with warnings as errors into build/ (or $BUILD_DIR) and runs the whole test suite,
# then builds it again with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (or
# $ASAN_BUILD_DIR) and runs the suite there too. $JOBS parallel jobs (default: one per core,
# capped by the available memory). Between the two it runs the Windows pass: the Windows
# programs cross-built into build-windows/ (or $WINDOWS_BUILD_DIR) and tested under Wine
# (scripts/test-windows.sh), and after it the engine and its tests built again with clang++ into
# build-clang/ (or $CLANG_BUILD_DIR) and run there. Extra arguments go to every ctest run (e.g.
# -R Engine). ASAN=0 skips the sanitizer pass, WINDOWS=0 the Windows pass, CLANG=0 the clang one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
asan_build=${ASAN_BUILD_DIR:-$top/build-asan}
clang_build=${CLANG_BUILD_DIR:-$top/build-clang}
source "$top/scripts/jobs.sh"
jobs=$(refit_jobs)
bash "$top/scripts/install-deps.sh" test

echo "== Formatting (clang-format --dry-run -Werror)"
cd "$top"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
else
  find engine cli ttfrefit name platform tests bench packaging samples \
    \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror
fi

# GCC 12 reports a known false -Wrestrict inside the standard library's string code; that one
# warning stays a warning.
werror="-Werror -Wno-error=restrict"

echo "== Build with warnings as errors ($build, $jobs jobs)"
BUILD_DIR=$build bash "$top/scripts/build.sh" -DCMAKE_C_FLAGS="$werror" -DCMAKE_CXX_FLAGS="$werror"
echo "== Tests"
(cd "$build" && ctest --output-on-failure -j"$jobs" "$@")

if [ "${WINDOWS:-1}" != 0 ]; then
  echo "== Windows build and tests under Wine"
  BUILD_DIR=$build bash "$top/scripts/test-windows.sh" "$@"
fi

if [ "${CLANG:-1}" != 0 ]; then
  # The engine is the C++ library and the host's file calls only, so it must build with either
  # compiler; only the engine and the tests labelled "clang" are built and run here.
  echo "== The engine and its tests with clang++ ($clang_build, $jobs jobs)"
  cmake -S "$top" -B "$clang_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DTTFREFIT_BUILD_BENCH=OFF -DCMAKE_C_FLAGS=-Werror \
    -DCMAKE_CXX_FLAGS=-Werror >/dev/null
  cmake --build "$clang_build" -j"$jobs" --target refit_engine engine_clang_tests
  (cd "$clang_build" && ctest --output-on-failure -j"$jobs" -L '^clang$' "$@")
fi

[ "${ASAN:-1}" = 0 ] && exit 0

# The sanitizer pass leaves out the benchmarks, the libFuzzer run (its own ASan and UBSan
# build, under clang) and the package tests (they build the package and other projects the
# ordinary way, without the sanitizer run-time).
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
echo "== Build with AddressSanitizer and UndefinedBehaviorSanitizer ($asan_build, $jobs jobs)"
BUILD_DIR=$asan_build bash "$top/scripts/build.sh" -DTTFREFIT_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$werror $sanitize" -DCMAKE_CXX_FLAGS="$werror $sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize"
echo "== Tests under the sanitizers"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0
(cd "$asan_build" && ctest --output-on-failure -j"$jobs" -LE Package -E '^EngineFuzzSanitized$' "$@")
