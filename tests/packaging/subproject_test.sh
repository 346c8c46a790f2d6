#!/usr/bin/env bash
# The engine built as part of another project (add_subdirectory), with every package lookup
# that the programs and tests make refused: it configures, builds, and repairs a font.
#   subproject_test.sh SOURCE_DIR SCRATCH_DIR CMAKE
set -euo pipefail
source=$1 scratch=$2 cmake=$3
rm -rf "$scratch"
mkdir -p "$scratch"
refuse=()
for package in PkgConfig GTest Threads benchmark Curses Freetype Fontconfig PNG; do
  refuse+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
done
"$cmake" -S "$source/tests/packaging/subproject" -B "$scratch/build" \
  -DTTFREFIT_SOURCE_DIR="$source" "${refuse[@]}" >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; echo "FAIL: configure"; exit 1; }
if grep -qi 'pkg-config\|Checking for module' "$scratch/configure.log"; then
  cat "$scratch/configure.log"
  echo "FAIL: the engine's configure looked for a package"
  exit 1
fi
"$cmake" --build "$scratch/build" -j2 >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; echo "FAIL: build"; exit 1; }
cp "$source/samples/fonts/yanqiu-song-needs-repair.ttf" "$scratch/song.ttf"
out=$("$scratch/build/refit_consumer" "$scratch/song.ttf")
grep -q 'song.ttf: ok, naming table rewritten' <<<"$out" || { echo "FAIL: $out"; exit 1; }
cmp -s "$source/samples/fonts/yanqiu-song-needs-repair.ttf" "$scratch/song.ttf" &&
  { echo "FAIL: the font was not repaired"; exit 1; }
echo "the engine builds and works as a subproject"
rm -rf "$scratch"
