#!/usr/bin/env bash
# The Debian package and the installed library, used as a user and another project would:
#  1. cpack makes the .deb; its control data name the package, the version, the architecture
#     and the shared libraries the programs need, and it holds every file that is installed;
#  2. unpacked (dpkg -x), its fontrefit answers --version (or --help) and repairs a copy of a
#     brand sample exactly as the built one does, and its ttfrefit, headless on a demo system,
#     upgrades an installed brand font to the same bytes;
#  3. a small C++ program builds against the library installed with `cmake --install --prefix`
#     through find_package, and against the unpacked package's files through pkg-config, and
#     repairs a font with it; every installed header compiles on its own.
#
#   package_test.sh --build DIR --source DIR --scratch DIR --version X.Y.Z --cmake CMAKE
#                   --cpack CPACK
set -euo pipefail
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2 ;;
    --source) source=$2 ;;
    --scratch) scratch=$2 ;;
    --version) version=$2 ;;
    --cmake) cmake=$2 ;;
    --cpack) cpack=$2 ;;
    *) echo "package_test.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
step() { echo "== $*"; }

rm -rf "$scratch"
mkdir -p "$scratch"
brand=$source/samples/fonts/yanqiu-song-needs-repair.ttf

step "cpack -G DEB"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; exit 1; }
debs=("$scratch"/pkg/ttfrefit_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "no single .deb in $scratch/pkg"; exit 1; }
deb=${debs[0]}
echo "$deb"

step "control data"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ttfrefit ] || fail "Package: '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version: '$(field Version)', wanted '$version'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture: '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
IFS=',' read -ra deps <<<"$depends"
names=()
for dep in "${deps[@]}"; do
  names+=("$(sed -E 's/^ *([^ (|]+).*/\1/' <<<"$dep")")
done
# What the programs link: the C and C++ run-time libraries, ncurses, fontconfig, FreeType.
for lib in libc6 libstdc++6 libncursesw6 libfontconfig1 libfreetype6; do
  printf '%s\n' "${names[@]}" | grep -Fqx "$lib" || fail "Depends lacks $lib"
done
# Nothing only the build or the tests use, and every dependency is a package that exists here.
for name in "${names[@]}"; do
  case $name in
    libgtest* | libgmock* | libbenchmark* | libpng* | cmake | python3*) fail "Depends names $name" ;;
  esac
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' ||
    fail "dependency $name is not an installed package"
done

step "contents"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents.txt"
for path in /usr/bin/fontrefit /usr/bin/ttfrefit /usr/bin/name \
  /usr/share/man/man1/fontrefit.1 /usr/share/man/man1/ttfrefit.1 /usr/share/man/man1/name.1 \
  /usr/share/applications/ttfrefit.desktop /usr/share/applications/ttfrefit-name.desktop \
  /usr/share/icons/hicolor/16x16/apps/ttfrefit.png /usr/share/icons/hicolor/48x48/apps/ttfrefit-name.png \
  /usr/share/icons/hicolor/256x256/apps/ttfrefit.png \
  /usr/share/bash-completion/completions/fontrefit \
  /usr/include/ttfrefit/engine/font_repair.h /usr/include/ttfrefit/engine/version.h \
  /usr/lib/libttfrefit_engine.a /usr/lib/pkgconfig/ttfrefit.pc \
  /usr/lib/cmake/ttfrefit/ttfrefitConfig.cmake /usr/lib/cmake/ttfrefit/ttfrefitConfigVersion.cmake \
  /usr/share/doc/ttfrefit/LICENSE /usr/share/doc/ttfrefit/CHANGELOG.md; do
  grep -qx "$path" "$scratch/contents.txt" || fail "the package lacks $path"
done
grep -Eq 'test|bench|gtest|refit_rc|refit_ico' "$scratch/contents.txt" &&
  fail "the package holds build or test files: $(grep -E 'test|bench|gtest|refit_rc|refit_ico' "$scratch/contents.txt" | head -3)"

step "dpkg -x"
root=$scratch/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin

step "fontrefit"
out=$("$bin/fontrefit" --version 2>&1) && status=0 || status=$?
if [ "$status" -eq 0 ]; then
  grep -q "$version" <<<"$out" || fail "fontrefit --version: '$out' does not show $version"
else
  # Before fontrefit knows --version, its --help must work.
  out=$("$bin/fontrefit" --help 2>&1) || fail "fontrefit --help failed: $out"
  grep -q -- '--mode' <<<"$out" || fail "fontrefit --help does not list --mode"
fi
mkdir -p "$scratch/fonts"
cp "$brand" "$scratch/fonts/packaged.ttf"
cp "$brand" "$scratch/fonts/built.ttf"
"$bin/fontrefit" --dry-run "$scratch/fonts/packaged.ttf" >"$scratch/dry.txt" 2>&1 ||
  fail "packaged fontrefit --dry-run: $(cat "$scratch/dry.txt")"
cmp -s "$brand" "$scratch/fonts/packaged.ttf" || fail "--dry-run changed the font"
grep -q 'would change' "$scratch/dry.txt" || fail "--dry-run: $(cat "$scratch/dry.txt")"
"$bin/fontrefit" "$scratch/fonts/packaged.ttf" >/dev/null 2>&1 || fail "packaged fontrefit failed"
"$build/cli/fontrefit" "$scratch/fonts/built.ttf" >/dev/null 2>&1 || fail "built fontrefit failed"
cmp -s "$brand" "$scratch/fonts/packaged.ttf" && fail "the packaged fontrefit left the font as it was"
cmp -s "$scratch/fonts/built.ttf" "$scratch/fonts/packaged.ttf" ||
  fail "the packaged and the built fontrefit repair differently"

step "ttfrefit headless on a demo system"
demo=$scratch/demo-root
mkdir -p "$demo/drives/C/WINDOWS/Fonts" "$demo/registry"
cp "$brand" "$demo/drives/C/WINDOWS/Fonts/song.ttf"
cat >"$demo/standin.conf" <<'CONF'
drive C = fixed drives/C
windows = C:\WINDOWS
font_list = none
CONF
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\n"雁丘宋体 (TrueType)"="song.ttf"\n' \
  >"$demo/registry/fonts.reg"
printf 'click 1\nmessage ok\n' >"$scratch/run.txt"
TTFREFIT_UI=headless TTFREFIT_ROOT="$demo" TTFREFIT_SCRIPT="$scratch/run.txt" \
  TTFREFIT_LOG="$scratch/ttfrefit.log" "$bin/ttfrefit" >"$scratch/ttfrefit.out" 2>&1 ||
  fail "packaged ttfrefit: status $?: $(cat "$scratch/ttfrefit.out")"
grep -q '^message' "$scratch/ttfrefit.log" || fail "ttfrefit showed no message box"
grep -q '升级完毕' "$scratch/ttfrefit.log" || fail "ttfrefit did not report the upgrade"
cmp -s "$scratch/fonts/built.ttf" "$demo/drives/C/WINDOWS/Fonts/song.ttf" ||
  fail "ttfrefit did not repair the installed font as fontrefit does"

step "a program using the library: find_package"
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install"; }
"$cmake" -S "$source/tests/packaging/consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$scratch/consumer.log" 2>&1 &&
  "$cmake" --build "$scratch/consumer" >>"$scratch/consumer.log" 2>&1 ||
  { cat "$scratch/consumer.log"; fail "the find_package consumer does not build"; }
cp "$brand" "$scratch/fonts/consumer.ttf"
out=$("$scratch/consumer/refit_consumer" "$scratch/fonts/consumer.ttf") ||
  fail "find_package consumer: $out"
grep -q "consumer.ttf: ok, naming table rewritten" <<<"$out" || fail "find_package consumer: $out"
grep -qx "consumer: ttfrefit engine $version" <<<"$out" || fail "find_package consumer: $out"
cmp -s "$scratch/fonts/built.ttf" "$scratch/fonts/consumer.ttf" ||
  fail "the library repairs otherwise than fontrefit"

step "a program using the library: pkg-config, from the unpacked package"
pc_dir=$(dirname "$(find "$root" -name ttfrefit.pc | head -1)")
[ "$(PKG_CONFIG_PATH=$pc_dir pkg-config --modversion ttfrefit)" = "$version" ] ||
  fail "pkg-config --modversion ttfrefit"
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs ttfrefit)
echo "pkg-config: $flags"
g++ -std=c++20 -o "$scratch/consumer_pc" "$source/tests/packaging/consumer/consumer.cpp" $flags \
  >"$scratch/consumer_pc.log" 2>&1 || { cat "$scratch/consumer_pc.log"; fail "pkg-config consumer"; }
cp "$brand" "$scratch/fonts/consumer_pc.ttf"
out=$("$scratch/consumer_pc" "$scratch/fonts/consumer_pc.ttf") || fail "pkg-config consumer: $out"
grep -q "consumer_pc.ttf: ok, naming table rewritten" <<<"$out" || fail "pkg-config consumer: $out"

step "each installed header compiles on its own"
for header in "$prefix"/include/ttfrefit/engine/*.h; do
  g++ -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I"$prefix/include/ttfrefit" -x c++ "$header" ||
    fail "$header does not compile on its own"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the package and the library work as installed"
rm -rf "$scratch"
