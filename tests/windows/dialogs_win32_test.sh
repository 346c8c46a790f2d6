#!/usr/bin/env bash
# ttfrefit.exe and name.exe as a user runs them, under Wine in an Xvfb display of this test's
# own, driven by dialog_driver.exe (tests/windows/dialog_driver.cpp): ttfrefit's installed-font
# pass over brand fonts registered in Wine's registry and copied into C:\windows\Fonts, its
# folder pass through the picker over a folder with a Chinese name, and name over several files
# chosen in the open-file dialog. The repaired bytes must equal the Linux fontrefit's in the
# same mode, the fonts it must leave alone must be untouched, and the registry's font list must
# read the same before and after (the programs only read it). Makes a Wine prefix of its own
# with this display (a prefix booted without one keeps its desktop off the screen), reporting
# Windows 2000 as scripts/test-windows.sh's does.
#
# The driver takes screenshots of both main dialogs, the picker and the result boxes in Wine's
# virtual desktop (DOCS: where TTFREFIT_UPDATE_SNAPSHOTS puts them).
#
# name.exe's repairs are also compared with those of the Linux name (LINUX_NAME), run headless
# over the stand-in system on copies of the same fonts.
#
#   dialogs_win32_test.sh DRIVER TTFREFIT NAME LINUX_REFERENCE SAMPLES SCRATCH DOCS LINUX_NAME
set -euo pipefail
driver=$1 ttfrefit=$2 name=$3 reference=$4 samples=$5 scratch=$6 docs=$7 linux_name=$8
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A display of our own among :91-:99.
display=
for n in 91 92 93 94 95 96 97 98 99; do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
  Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
  if [ -e /tmp/.X11-unix/X$n ]; then display=:$n; break; fi
  kill $xvfb 2>/dev/null || true
done
[ -n "$display" ] || { echo "no free X display among :91-:99"; exit 1; }
export DISPLAY=$display
trap 'kill $xvfb 2>/dev/null || true' EXIT
rm -rf "$scratch" && mkdir -p "$scratch"
export WINEPREFIX=$scratch/prefix
shots=$scratch/shots
mkdir -p "$shots"
export TTFREFIT_WINDOW_SHOTS=$(winpath "$shots")
wineboot -i >/dev/null 2>&1 && wineserver -w
wine reg add 'HKCU\Software\Wine' /v Version /d win2k /f >/dev/null
# Marlett, which draws the caption buttons, from Wine's own fonts (Debian's fonts-wine): this
# Wine does not load them from where they are installed.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fonts_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
fonts_dir=$WINEPREFIX/drive_c/windows/Fonts
picked_dir=$WINEPREFIX/drive_c/字库
cleanup() {
  for v in '雁丘宋体 (TrueType)' '雁丘黑体 (TrueType)' 'Plain Sans (TrueType)'; do
    wine reg delete "$fonts_key" /v "$v" /f >/dev/null 2>&1 || true
  done
  rm -f "$fonts_dir"/yanqiu-song-needs-repair.ttf "$fonts_dir"/yanqiu-hei-needs-repair.ttf \
    "$fonts_dir"/plain-sans.ttf
  rm -rf "$picked_dir"
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

run_driver() {
  echo "== dialog_driver $1"
  # The driver prints in code page 936.
  # In Wine's virtual desktop, which draws the windows' classic frames (there is no window
  # manager); the programs the driver starts open in the same desktop.
  if ! wine explorer /desktop=ttfrefit,1024x768 "$driver" "$@" 2>/dev/null |
    iconv -f GBK -t UTF-8 | tee "$scratch/driver.log" |
    grep -v '^ok '; then :; fi
  grep -q '^FAIL' "$scratch/driver.log" && fail "dialog_driver $1"
  grep -q '^ok the program ends' "$scratch/driver.log" || fail "dialog_driver $1 did not finish"
}
same_as() {  # FILE REFERENCE
  cmp -s "$1" "$2" && echo "ok $(basename "$1") is the Linux program's repair" ||
    fail "$1 differs from $2"
}

# ---- ttfrefit, installed fonts: two brand fonts (by file name and by full path) and one
# other registered font, which is not touched.
mkdir -p "$fonts_dir"
cp "$samples"/yanqiu-song-needs-repair.ttf "$samples"/yanqiu-hei-needs-repair.ttf \
  "$samples"/plain-sans.ttf "$fonts_dir"/
wine reg add "$fonts_key" /v '雁丘宋体 (TrueType)' /d yanqiu-song-needs-repair.ttf /f >/dev/null
wine reg add "$fonts_key" /v '雁丘黑体 (TrueType)' \
  /d 'C:\windows\Fonts\yanqiu-hei-needs-repair.ttf' /f >/dev/null
wine reg add "$fonts_key" /v 'Plain Sans (TrueType)' /d plain-sans.ttf /f >/dev/null
wine reg query "$fonts_key" >"$scratch/fonts-before.txt"
run_driver ttfrefit-installed "$(winpath "$ttfrefit")" \
  'C:\windows\Fonts\yanqiu-song-needs-repair.ttf' 'YanQiu Song' \
  'C:\windows\Fonts\yanqiu-hei-needs-repair.ttf' 'YanQiu Hei'
wine reg query "$fonts_key" >"$scratch/fonts-after.txt"
cmp -s "$scratch/fonts-before.txt" "$scratch/fonts-after.txt" &&
  echo "ok the registry's font list is as it was" || fail "the font list changed"
same_as "$fonts_dir/yanqiu-song-needs-repair.ttf" "$reference/rebase/yanqiu-song-needs-repair.ttf"
same_as "$fonts_dir/yanqiu-hei-needs-repair.ttf" "$reference/rebase/yanqiu-hei-needs-repair.ttf"
cmp -s "$fonts_dir/plain-sans.ttf" "$samples/plain-sans.ttf" &&
  echo "ok the other registered font is untouched" || fail "plain-sans.ttf was changed"

# ---- ttfrefit, a folder through the picker. The drive list never offers the first drive the
# system names (the floppy drive A: on the machines the program was made for), and the picker
# starts on the list's first entry. This prefix has no floppy drive at first: the system names
# C: first, so the list and the tree start on the next drive, and a folder with a Chinese name
# there is picked.
drives=$(cd "$WINEPREFIX/dosdevices" && ls -d [a-y]: z: 2>/dev/null | tr a-z A-Z)
first_listed=$(echo "$drives" | sed -n 2p)
other_dir=$scratch/其他字库
mkdir -p "$other_dir"
cp "$samples"/yanqiu-song-needs-repair.ttf "$other_dir"/
run_driver ttfrefit-folder "$(winpath "$ttfrefit")" "$(winpath "$other_dir")" 1 "$first_listed"
same_as "$other_dir/yanqiu-song-needs-repair.ttf" "$reference/rebase/yanqiu-song-needs-repair.ttf"

# With a floppy drive A: (no disk in it), as those machines have, C: is offered and shown
# first: C:\字库 with two brand fonts, one read-only.
mkdir -p "$scratch/floppy"
ln -s "$scratch/floppy" "$WINEPREFIX/dosdevices/a:"
wine reg add 'HKLM\Software\Wine\Drives' /v 'a:' /d floppy /f >/dev/null
# Wine reads its drives when its server starts.
wineserver -k && wineserver -w
mkdir -p "$picked_dir"
cp "$samples"/yanqiu-kai-needs-repair.ttf "$samples"/yanqiu-yuan-wrong-offset.ttf "$picked_dir"/
chmod a-w "$picked_dir"/yanqiu-kai-needs-repair.ttf  # read-only, as copied from a CD
run_driver ttfrefit-folder "$(winpath "$ttfrefit")" 'C:\字库' 2 C:
same_as "$picked_dir/yanqiu-kai-needs-repair.ttf" "$reference/rebase/yanqiu-kai-needs-repair.ttf"
same_as "$picked_dir/yanqiu-yuan-wrong-offset.ttf" "$reference/rebase/yanqiu-yuan-wrong-offset.ttf"

# ---- name, several files chosen in the open-file dialog, in a folder with a Chinese name and
# with Chinese file names (code page 936 all the way): three fonts it repacks, a brand font
# with shared strings it leaves alone, a read-only one and a font of another family, which it
# does not touch; the warning box names the two left as they were.
name_dir=$WINEPREFIX/drive_c/雁丘字库
mkdir -p "$name_dir"
for i in 1 2 3; do cp "$samples"/yanqiu-yuan-wrong-offset.ttf "$name_dir/雁丘圆体$i.ttf"; done
cp "$samples"/yanqiu-li-shared-strings.ttf "$name_dir/雁丘隶书.ttf"
cp "$samples"/yanqiu-yuan-wrong-offset.ttf "$name_dir/只读.ttf"
chmod a-w "$name_dir/只读.ttf"
cp "$samples"/plain-sans.ttf "$name_dir/plain-sans.ttf"
run_driver name-files "$(winpath "$name")" 'C:\雁丘字库' \
  雁丘圆体1.ttf 雁丘圆体2.ttf 雁丘圆体3.ttf 雁丘隶书.ttf=shared 只读.ttf=readonly plain-sans.ttf
for i in 1 2 3; do
  same_as "$name_dir/雁丘圆体$i.ttf" "$reference/repack/yanqiu-yuan-wrong-offset.ttf"
done
untouched() {  # FILE ORIGINAL
  cmp -s "$1" "$2" && echo "ok $(basename "$1") is untouched" || fail "$1 was changed"
}
untouched "$name_dir/雁丘隶书.ttf" "$samples"/yanqiu-li-shared-strings.ttf
untouched "$name_dir/只读.ttf" "$samples"/yanqiu-yuan-wrong-offset.ttf
untouched "$name_dir/plain-sans.ttf" "$samples"/plain-sans.ttf

# The Linux name over the same fonts (names of its own: the bytes do not depend on them).
linux_root=$scratch/linux-root
mkdir -p "$linux_root/c/fonts"
echo "drive C = fixed $linux_root/c" >"$linux_root/standin.conf"
for i in 1 2 3; do cp "$samples"/yanqiu-yuan-wrong-offset.ttf "$linux_root/c/fonts/yuan$i.ttf"; done
cp "$samples"/yanqiu-li-shared-strings.ttf "$linux_root/c/fonts/li.ttf"
cp "$samples"/yanqiu-yuan-wrong-offset.ttf "$linux_root/c/fonts/readonly.ttf"
chmod a-w "$linux_root/c/fonts/readonly.ttf"
cp "$samples"/plain-sans.ttf "$linux_root/c/fonts/plain-sans.ttf"
printf '%s\n' 'click 1000' 'type 1152 C:\fonts' 'click 1' \
  'type 1152 "yuan1.ttf" "yuan2.ttf" "yuan3.ttf" "li.ttf" "readonly.ttf" "plain-sans.ttf"' \
  'click 1' 'click 1' 'message ok' 'message ok' >"$linux_root/run.txt"
if TTFREFIT_UI=headless TTFREFIT_SCRIPT=$linux_root/run.txt TTFREFIT_LOG=$linux_root/log.txt \
  TTFREFIT_ROOT=$linux_root "$linux_name"; then
  for pair in 雁丘圆体1:yuan1 雁丘圆体2:yuan2 雁丘圆体3:yuan3 雁丘隶书:li 只读:readonly \
    plain-sans:plain-sans; do
    cmp -s "$name_dir/${pair%%:*}.ttf" "$linux_root/c/fonts/${pair#*:}.ttf" &&
      echo "ok ${pair%%:*}.ttf is as the Linux name leaves it" ||
      fail "${pair%%:*}.ttf differs from the Linux name's ${pair#*:}.ttf"
  done
else
  fail "the Linux name's run ($linux_name)"
fi

# The screenshots, as PNG files; with TTFREFIT_UPDATE_SNAPSHOTS set (not 0) they replace those
# in docs/.
for shot in ttfrefit-windows ttfrefit-picker-windows ttfrefit-result-windows name-windows \
  name-warning-windows; do
  if [ ! -f "$shots/$shot.bmp" ]; then
    fail "no screenshot $shot"
  elif /usr/bin/python3 "$here/bmp_to_png.py" "$shots/$shot.bmp" "$shots/$shot.png"; then
    echo "ok screenshot $shot.png"
    if [ -n "${TTFREFIT_UPDATE_SNAPSHOTS:-}" ] && [ "$TTFREFIT_UPDATE_SNAPSHOTS" != 0 ]; then
      cp "$shots/$shot.png" "$docs/$shot.png"
    fi
  else
    fail "screenshot $shot"
  fi
done

[ "$failures" -eq 0 ] && echo "all passed" || { echo "$failures failed"; exit 1; }
