#!/usr/bin/env bash
# The suite's main job on a bundled demo system: builds ttfrefit, the upgrade program (installing
# what is missing), and starts it in the terminal on a scratch stand-in Windows system
# (build/demo-root). Its drive C: holds copies of the bundled sample fonts: all of them in
# C:\fontcd\fonts\ (a font CD copied to the disk), and two brand fonts that need the repair
# installed in C:\WINDOWS\Fonts\ and listed in the system's font list. Nothing outside the
# scratch root is touched.
#
# In a desktop session (DISPLAY set) it opens ttfrefit's window instead. When standard input or
# output is not a terminal (CI, a pipe) and there is no display, both modes run headless on the
# demo system, and what the program showed is printed.
#
# The program is built in build/demo (or $DEMO_BUILD_DIR) without the tests and benchmarks, with
# $JOBS parallel jobs (default: one per core, capped by the available memory).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
demo_build=${DEMO_BUILD_DIR:-$build/demo}
source "$top/scripts/jobs.sh"
jobs=$(refit_jobs)

echo "== Checking the Debian packages the demo needs"
bash "$top/scripts/install-deps.sh" demo
echo "== Configuring the build ($demo_build)"
mkdir -p "$demo_build"
if ! cmake -S "$top" -B "$demo_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTTFREFIT_BUILD_TESTS=OFF \
  -DTTFREFIT_BUILD_BENCH=OFF >"$demo_build/configure.log" 2>&1; then
  cat "$demo_build/configure.log" >&2
  exit 1
fi
echo "== Building ttfrefit ($jobs jobs)"
cmake --build "$demo_build" --target ttfrefit -j"$jobs"
echo "== Making the demo system"
ttfrefit=$demo_build/ttfrefit/ttfrefit
samples=$top/samples/fonts
installed=(yanqiu-song-needs-repair.ttf yanqiu-kai-needs-repair.ttf)

root=$build/demo-root
make_root() {
  rm -rf "$root"
  mkdir -p "$root/drives/C/fontcd/fonts" "$root/drives/C/WINDOWS/Fonts" "$root/registry" \
    "$root/drives/D/backup/fonts"
  cp "$samples"/*.ttf "$root/drives/C/fontcd/fonts/"
  cp "$samples"/*.ttf "$root/drives/D/backup/fonts/"
  for f in "${installed[@]}"; do cp "$samples/$f" "$root/drives/C/WINDOWS/Fonts/"; done
  cat >"$root/standin.conf" <<'EOF'
# The demo system: drive C: is the folder drives/C of this root.
drive C = fixed drives/C
# A second disk, so that the folder picker's drive list (which leaves out the first drive) has
# an entry: D:\backup\fonts\ holds another copy of the samples.
drive D = fixed drives/D
windows = C:\WINDOWS
# "确定" in the folder mode with no folder chosen searches here.
current_directory = C:\fontcd\fonts
# Never list the host's own fonts as installed.
font_list = none
EOF
  cat >"$root/registry/fonts.reg" <<'EOF'
REGEDIT4

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts]
"雁丘宋体 (TrueType)"="yanqiu-song-needs-repair.ttf"
"雁丘楷体 (TrueType)"="yanqiu-kai-needs-repair.ttf"
EOF
}

# Which fonts of the demo system differ from the bundled samples they were copied from.
report_fonts() {
  local dir f
  for dir in WINDOWS/Fonts fontcd/fonts; do
    for f in "$root/drives/C/$dir"/*.ttf; do
      local name=${f##*/} state=unchanged
      cmp -s "$f" "$samples/$name" || state=repaired
      printf '  %-9s C:\\%s\\%s\n' "$state" "${dir//\//\\}" "$name"
    done
  done
}

make_root
echo "Demo system: $root"
echo "  C:\\fontcd\\fonts\\   the sample fonts, as copied from a font CD"
echo "  C:\\WINDOWS\\Fonts\\  two brand fonts, installed (listed in the font list):"
for f in "${installed[@]}"; do echo "                      $f"; done
echo

# In a desktop session the program opens its window (where it was built with the window
# presentation; status 2 says it could not, and the terminal or headless runs follow).
if [ -n "${DISPLAY:-}" ]; then
  status=0
  TTFREFIT_UI=window TTFREFIT_ROOT="$root" "$ttfrefit" || status=$?
  if [ "$status" -ne 2 ]; then
    echo "ttfrefit ended (status $status). The demo system's fonts now:"
    report_fonts
    exit 0
  fi
fi

if [ -t 0 ] && [ -t 1 ]; then
  while :; do
    cat <<'EOF'
Starting ttfrefit in the terminal. The first mode (preset) upgrades the two
installed fonts. For the folder mode click the second radio button, choose the
folder C:\fontcd\fonts with "选择目录" (with no folder chosen the current
directory, C:\fontcd\fonts\, is upgraded) and press "确定". Tab moves between
the buttons, Enter presses the focused one, Escape ends the program, Alt+Space
opens the system menu (About box).
EOF
    read -r -p "Press Enter to start. " _
    status=0
    TTFREFIT_UI=terminal TTFREFIT_ROOT="$root" "$ttfrefit" || status=$?
    echo
    echo "ttfrefit ended (status $status). The demo system's fonts now:"
    report_fonts
    echo
    read -r -p "Start ttfrefit again on the same demo system? [y/N] " again
    [ "$again" = y ] || [ "$again" = Y ] || break
  done
  exit 0
fi

# Headless: the same two runs a person would make, from action scripts; the transcript says
# which dialogs and message boxes the program showed and which files it opened.
run_headless() {
  local title=$1 script=$2 log
  log=$(mktemp "${TMPDIR:-/tmp}/ttfrefit-demo-XXXXXX")
  echo "== $title"
  printf '%s' "$script" >"$log.script"
  TTFREFIT_UI=headless TTFREFIT_ROOT="$root" TTFREFIT_SCRIPT="$log.script" TTFREFIT_LOG="$log" \
    "$ttfrefit"
  awk -F'\t' '
    # Transcript fields escape tabs, line feeds and backslashes.
    function text(s,   out, i, c) {
      out = ""
      for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c == "\\") {
          c = substr(s, ++i, 1)
          c = c == "n" ? "\n      " : c == "t" ? "\t" : c
        }
        out = out c
      }
      return out
    }
    $1 == "dialog"  { print "  dialog " $2 " opens: " text($3) }
    $1 == "open"    { print "  the engine opens " text($2) }
    $1 == "message" { print "  message box \"" text($3) "\": " text($4) }
    $1 == "closed"  { print "  dialog " $2 " closes (result " $3 ")" }' "$log"
  rm -f "$log" "$log.script"
  echo
}

run_headless "Mode 1: the installed brand fonts (\"确定\")" \
  $'click 1\nmessage ok\n'
run_headless "Mode 2: the folder C:\\fontcd\\fonts\\ (second radio button, \"确定\")" \
  $'click 1006\nsettext 1008 C:\\fontcd\\fonts\\\nclick 1\nmessage ok\n'
echo "The demo system's fonts now:"
report_fonts
