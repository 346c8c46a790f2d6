#!/usr/bin/env bash
# The Debian packages and the installed library, used as a Debian maintainer, a user and another
# project would:
#  1. dpkg-buildpackage builds ttfrefit and libttfrefit-engine-dev from a clean copy of the
#     sources (debian/); lintian finds no error, warning or info that debian/ does not explain
#     (each override has its reason); the control data, the contents, the hardening of the
#     programs and the stripped static library are checked;
#  2. unpacked (dpkg -x): the desktop entries (desktop-file-validate), the AppStream data
#     (appstreamcli validate --pedantic) and the man pages (mandoc -T lint) as installed; each
#     dialog program's window carries the window class its desktop entry names; fontrefit
#     repairs a copy of a brand sample exactly as the built one does, and ttfrefit, headless on
#     a demo system, upgrades an installed brand font to the same bytes;
#  3. a small C++ program builds against the unpacked -dev package through find_package and
#     through pkg-config, and against `cmake --install --prefix`, and repairs a font; every
#     installed header compiles on its own.
#
#   package_test.sh --build DIR --source DIR --scratch DIR --version X.Y.Z --cmake CMAKE
set -euo pipefail
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2 ;;
    --source) source=$2 ;;
    --scratch) scratch=$2 ;;
    --version) version=$2 ;;
    --cmake) cmake=$2 ;;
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

step "dpkg-buildpackage -us -uc -b, from a clean copy of the sources"
src=$scratch/src
mkdir -p "$src"
# The files git knows, with their changes, and new files that are not ignored; no build folder.
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -cf - -T -) | tar -xf - -C "$src"
else
  (cd "$source" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -xf - -C "$src"
fi
(cd "$src" && DEB_BUILD_OPTIONS="parallel=${JOBS:-4}" dpkg-buildpackage -us -uc -b) \
  >"$scratch/dpkg-buildpackage.log" 2>&1 ||
  { tail -40 "$scratch/dpkg-buildpackage.log"; fail "dpkg-buildpackage"; exit 1; }
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb=$scratch/ttfrefit_${version}_$arch.deb
dev=$scratch/libttfrefit-engine-dev_${version}_$arch.deb
for f in "$deb" "$dev"; do
  [ -f "$f" ] || { ls "$scratch"; fail "no $(basename "$f")"; exit 1; }
  echo "$(basename "$f"): $(stat -c %s "$f") bytes"
done
[ "$(cd "$src" && dpkg-parsechangelog -S Version)" = "$version" ] ||
  fail "debian/changelog's version is not the project's $version"

step "lintian"
# Infos fail too: each is either mended or overridden in debian/ with a reason.
lintian -I -E --pedantic --fail-on error,warning,info "$deb" "$dev" >"$scratch/lintian.txt" 2>&1 ||
  fail "lintian: $(grep -v '^running with root' "$scratch/lintian.txt")"
# What is overridden, with the reasons (overridden tags would count for --fail-on here).
lintian -I -E --pedantic --show-overrides "$deb" "$dev" 2>&1 | grep -v '^running with root' || true
for overrides in "$source"/debian/*lintian-overrides; do
  [ -f "$overrides" ] || continue
  # Every override follows a comment that gives its reason.
  awk '/^#/ { reason = 1; next } /^[[:space:]]*$/ { reason = 0; next }
       !reason { print FILENAME ": no reason for " $0; bad = 1 } END { exit bad }' "$overrides" ||
    fail "an override without a reason"
done

step "control data"
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$deb" Package)" = ttfrefit ] || fail "Package: '$(field "$deb" Package)'"
[ "$(field "$dev" Package)" = libttfrefit-engine-dev ] || fail "Package: '$(field "$dev" Package)'"
for f in "$deb" "$dev"; do
  [ "$(field "$f" Version)" = "$version" ] || fail "Version: '$(field "$f" Version)', wanted '$version'"
  [ "$(field "$f" Architecture)" = "$arch" ] || fail "Architecture: '$(field "$f" Architecture)'"
  # A name and a well-formed address.
  field "$f" Maintainer | grep -Eq '^[^<>]+ <[^@<> ]+@[^@<> ]+\.[a-z]+>$' ||
    fail "Maintainer: '$(field "$f" Maintainer)'"
  # Extended description lines fit 80 columns.
  field "$f" Description | awk 'length > 80 { bad = 1 } END { exit bad }' ||
    fail "$(basename "$f"): a description line is longer than 80 columns"
done
[ "$(field "$dev" Multi-Arch)" = same ] || fail "the -dev package is not Multi-Arch: same"
field "$deb" Recommends | grep -q 'fonts-arphic-gbsn00lp' || fail "no CJK font recommended"
depends=$(field "$deb" Depends)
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
[ -z "$(field "$dev" Depends | tr -d ' ' | sed 's/,//g')" ] ||
  echo "the -dev package depends on: $(field "$dev" Depends)"

step "contents"
listing() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
listing "$deb" >"$scratch/contents.txt"
listing "$dev" >"$scratch/dev-contents.txt"
for path in /usr/bin/fontrefit /usr/bin/ttfrefit /usr/bin/ttfrefit-name \
  /usr/share/man/man1/fontrefit.1.gz /usr/share/man/man1/ttfrefit.1.gz \
  /usr/share/man/man1/ttfrefit-name.1.gz \
  /usr/share/applications/ttfrefit.desktop /usr/share/applications/ttfrefit-name.desktop \
  /usr/share/metainfo/org.example.ttfrefit.ttfrefit.metainfo.xml \
  /usr/share/metainfo/org.example.ttfrefit.name.metainfo.xml \
  /usr/share/icons/hicolor/16x16/apps/ttfrefit.png /usr/share/icons/hicolor/48x48/apps/ttfrefit-name.png \
  /usr/share/icons/hicolor/256x256/apps/ttfrefit.png \
  /usr/share/bash-completion/completions/fontrefit \
  /usr/share/doc/ttfrefit/copyright /usr/share/doc/ttfrefit/changelog.gz; do
  grep -qx "$path" "$scratch/contents.txt" || fail "ttfrefit lacks $path"
done
for path in /usr/include/ttfrefit/engine/font_repair.h /usr/include/ttfrefit/engine/version.h \
  "/usr/lib/$multiarch/libttfrefit_engine.a" "/usr/lib/$multiarch/pkgconfig/ttfrefit.pc" \
  "/usr/lib/$multiarch/cmake/ttfrefit/ttfrefitConfig.cmake" \
  "/usr/lib/$multiarch/cmake/ttfrefit/ttfrefitConfigVersion.cmake" \
  /usr/share/doc/libttfrefit-engine-dev/copyright; do
  grep -qx "$path" "$scratch/dev-contents.txt" || fail "libttfrefit-engine-dev lacks $path"
done
grep -Eq '^/usr/(lib|include)/.' "$scratch/contents.txt" &&
  fail "ttfrefit holds library files: $(grep -E '^/usr/(lib|include)/.' "$scratch/contents.txt" | head -3)"
grep -Eq '^/usr/(bin|share/man|share/applications)/.' "$scratch/dev-contents.txt" &&
  fail "libttfrefit-engine-dev holds program files"
grep -Eq '^/usr/bin/name$|test|bench|gtest|refit_rc|refit_ico' "$scratch/contents.txt" &&
  fail "ttfrefit holds /usr/bin/name, build or test files: $(grep -E '^/usr/bin/name$|test|bench|gtest|refit_rc|refit_ico' "$scratch/contents.txt" | head -3)"

step "dpkg -x"
root=$scratch/root
dpkg -x "$deb" "$root"
dpkg -x "$dev" "$root"
bin=$root/usr/bin

step "hardening and stripping"
# (Each tool's output is read whole first: grep -q ending a pipe early would fail it.)
for program in fontrefit ttfrefit ttfrefit-name; do
  dynamic=$(readelf -d "$bin/$program")
  grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$program: no bindnow"
  header=$(readelf -h "$bin/$program")
  grep -q 'DYN' <<<"$header" || fail "$program: not a position-independent executable"
  sections=$(readelf -S -W "$bin/$program")
  grep -Eq '\.debug_|\.comment' <<<"$sections" && fail "$program: not stripped"
  symbols=$(readelf --dyn-syms -W "$bin/$program")
  grep -Eq '__(mem|str|s?n?printf|vsnprintf|read|fd)[a-z_]*_chk' <<<"$symbols" ||
    fail "$program: no fortified calls"
done
lib="$root/usr/lib/$multiarch/libttfrefit_engine.a"
echo "libttfrefit_engine.a: $(stat -c %s "$lib") bytes"
sections=$(objdump -h "$lib")
grep -Eq '\.debug_|\.comment' <<<"$sections" && fail "the static library keeps debug info or .comment"

step "desktop entries, AppStream data and man pages, as installed"
desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --pedantic --no-net "$root"/usr/share/metainfo/*.metainfo.xml ||
  fail "appstreamcli validate --pedantic"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  zcat "$page" >"$scratch/$(basename "$page" .gz)"
  mandoc -T lint -W style "$scratch/$(basename "$page" .gz)" || fail "mandoc: $page"
done
for entry in "$root"/usr/share/applications/*.desktop; do
  command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$bin/$command" ] || fail "$entry: Exec=$command is not a program of the package"
  grep -qx 'Terminal=false' "$entry" || fail "$entry: not Terminal=false"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "$entry: no icon $icon"
  launchable=$(grep -l "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" \
    "$root"/usr/share/metainfo/*.xml || true)
  [ -n "$launchable" ] || fail "no AppStream data launches $(basename "$entry")"
done

step "--version of each program"
for program in fontrefit ttfrefit ttfrefit-name; do
  out=$(env -u DISPLAY "$bin/$program" --version </dev/null 2>&1) ||
    fail "$program --version: status $?: $out"
  grep -q "^$program.* $version\$" <<<"$out" || fail "$program --version: '$out'"
done

step "window classes of the dialog programs under Xvfb"
# The class of each program's window (WM_CLASS) is what its desktop entry's StartupWMClass
# names, so a task bar ties the window to its launcher.
# Xvfb picks a free display itself and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/xvfb-display.txt" \
  >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
xvfb_display=
for _ in $(seq 100); do
  number=$(tr -dc '0-9' <"$scratch/xvfb-display.txt")
  if [ -n "$number" ] && DISPLAY=:$number xwininfo -root >/dev/null 2>&1; then
    xvfb_display=:$number
    break
  fi
  sleep 0.1
done
[ -n "$xvfb_display" ] || { cat "$scratch/xvfb.log"; fail "Xvfb did not start"; }
mkdir -p "$scratch/window-root/drives/C"
printf 'drive C = fixed drives/C\nwindows = C:\\WINDOWS\nfont_list = none\n' \
  >"$scratch/window-root/standin.conf"
for entry in ttfrefit ttfrefit-name; do
  wanted=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/$entry.desktop")
  DISPLAY=$xvfb_display TTFREFIT_ROOT="$scratch/window-root" "$bin/$entry" </dev/null \
    >"$scratch/$entry-window.log" 2>&1 &
  program_pid=$!
  class=
  for _ in $(seq 100); do
    for id in $(DISPLAY=$xvfb_display xwininfo -root -children 2>/dev/null |
      sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
      class=$(DISPLAY=$xvfb_display xprop -id "$id" WM_CLASS 2>/dev/null |
        sed -n 's/^WM_CLASS(STRING) = //p')
      [ -n "$class" ] && break
    done
    [ -n "$class" ] && break
    sleep 0.1
  done
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  echo "$entry: WM_CLASS = $class; StartupWMClass=$wanted"
  [ "$class" = "\"$entry\", \"$wanted\"" ] ||
    fail "$entry: window class '$class', wanted instance $entry and class $wanted"
done
kill "$xvfb_pid" 2>/dev/null || true
wait "$xvfb_pid" 2>/dev/null || true
trap - EXIT

step "fontrefit"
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

# The consumer through find_package, against the unpacked -dev package and against the build
# installed with `cmake --install --prefix`.
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install"; }
for where in "$root/usr" "$prefix"; do
  step "a program using the library: find_package, from $where"
  consumer=$scratch/consumer-$(basename "$where")
  "$cmake" -S "$source/tests/packaging/consumer" -B "$consumer" -DCMAKE_PREFIX_PATH="$where" \
    -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    >"$consumer.log" 2>&1 &&
    "$cmake" --build "$consumer" >>"$consumer.log" 2>&1 ||
    { cat "$consumer.log"; fail "the find_package consumer does not build against $where"; }
  grep -q "ttfrefit_DIR:PATH=$where/" "$consumer/CMakeCache.txt" ||
    fail "find_package found ttfrefit elsewhere: $(grep ttfrefit_DIR "$consumer/CMakeCache.txt")"
  cp "$brand" "$scratch/fonts/consumer.ttf"
  out=$("$consumer/refit_consumer" "$scratch/fonts/consumer.ttf") ||
    fail "find_package consumer: $out"
  grep -q "consumer.ttf: ok, naming table rewritten" <<<"$out" || fail "find_package consumer: $out"
  grep -qx "consumer: ttfrefit engine $version" <<<"$out" || fail "find_package consumer: $out"
  cmp -s "$scratch/fonts/built.ttf" "$scratch/fonts/consumer.ttf" ||
    fail "the library repairs otherwise than fontrefit"
done

step "a program using the library: pkg-config, from the unpacked package"
pc_dir=$root/usr/lib/$multiarch/pkgconfig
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
for header in "$root"/usr/include/ttfrefit/engine/*.h; do
  g++ -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I"$root/usr/include/ttfrefit" -x c++ "$header" ||
    fail "$header does not compile on its own"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the packages and the library work as installed"
rm -rf "$scratch"
