#!/usr/bin/env bash
# Builds the fuzz target with clang under ASan and UBSan and fuzzes the engine for a bounded time:
#   run_fuzzer.sh BUILD_DIR [SECONDS]
# Seeds: the sample fonts and the stored inputs. A failing input is left in BUILD_DIR/artifacts;
# copy it into tests/engine/fuzz_inputs/ so the ordinary test reruns it from then on.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
build=$1
seconds=${2:-60}
command -v clang++ >/dev/null || { echo "clang++ is missing: run scripts/install-deps.sh" >&2; exit 1; }
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 >/dev/null
mkdir -p "$build/corpus" "$build/artifacts"
"$build/font_repair_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$build/corpus" "$top/samples/fonts" "$here/../fuzz_inputs"
