#!/usr/bin/env bash
# Configures and builds the suite into build/ (or $BUILD_DIR), with $JOBS parallel jobs (default:
# one per core, capped by the available memory). Extra arguments go to the configure step.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
source "$top/scripts/jobs.sh"
bash "$top/scripts/install-deps.sh" build
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(refit_jobs)"
