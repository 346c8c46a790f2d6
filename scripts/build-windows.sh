#!/usr/bin/env bash
# Cross-builds the engine and fontrefit.exe as 32-bit Windows programs with MinGW-w64 into
# build-windows/ (or $WINDOWS_BUILD_DIR), with $JOBS parallel jobs (default: one per core,
# capped by the available memory); the Linux build is not touched. Extra arguments go to the
# configure step. The engine's Windows tests are built too (GoogleTest from Debian's sources,
# built with the same compiler); scripts/test-windows.sh runs them under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${WINDOWS_BUILD_DIR:-$top/build-windows}
source "$top/scripts/jobs.sh"
bash "$top/scripts/install-deps.sh" windows
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/i686-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" -j"$(refit_jobs)"
