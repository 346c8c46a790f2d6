#!/usr/bin/env bash
# The suite's main job on a bundled default: builds fontrefit (installing what is missing), copies
# the bundled sample fonts to a scratch folder and repairs the copies, printing what it did.
# Nothing outside the scratch folder is touched.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target fontrefit >/dev/null
fontrefit=$build/cli/fontrefit

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ttfrefit-demo-XXXXXX")
cp "$top"/samples/fonts/*.ttf "$scratch"/
echo "Sample fonts copied to $scratch"
echo
echo "== What a repair would change (fontrefit --dry-run):"
"$fontrefit" --dry-run "$scratch"
echo
echo "== The repair (fontrefit, in the upgrade program's rebase mode):"
"$fontrefit" "$scratch"
echo
echo "== A second repair finds nothing left to do:"
"$fontrefit" "$scratch"
echo
echo "The repaired copies are in $scratch"
