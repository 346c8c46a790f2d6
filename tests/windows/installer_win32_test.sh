#!/usr/bin/env bash
# The Windows package under Wine: the zip holds the three programs, README.txt and LICENSE.txt;
# the installer, run silently (/S), puts them into Program Files with the uninstaller, makes the
# two Start-menu shortcuts (each pointing at its program, whose icon it shows) and the entry in
# Add/Remove Programs; the uninstaller, run silently, removes every one of them again. Runs in
# the Wine prefix of scripts/test-windows.sh (WINEPREFIX).
#
#   installer_win32_test.sh ZIP SETUP
set -euo pipefail
zip=$1 setup=$2
: "${WINEPREFIX:?run under scripts/test-windows.sh}"
failures=0
ok() { echo "ok $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
check() { if eval "$1"; then ok "$2"; else fail "$2"; fi; }
files=(ttfrefit.exe name.exe fontrefit.exe README.txt LICENSE.txt)

listing=$(cmake -E tar tf "$zip")
for f in "${files[@]}"; do
  check "grep -qx 'ttfrefit-[0-9.]*-win32/$f' <<<\"\$listing\"" "the zip holds $f"
done

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ttfrefit'
# A 32-bit installer in a 64-bit prefix writes to the registry's 32-bit view.
reg_query() { wine reg query "$key" "$@" /reg:32 2>/dev/null | tr -d '\r'; }
wait_for() {  # CONDITION: up to two minutes
  for _ in $(seq 240); do eval "$1" && return 0; sleep 0.5; done
  return 1
}

wine "$setup" /S
check 'wait_for "reg_query /v InstallLocation | grep -q InstallLocation"' \
  "the installer registers the uninstaller in Add/Remove Programs"
location=$(reg_query /v InstallLocation | sed -n 's/.*REG_SZ *//p')
dir=$(winepath -u "$location" 2>/dev/null)
check '[[ "$location" == *"Program Files"*\\ttfrefit ]]' "it installs into Program Files ($location)"
for f in "${files[@]}" uninstall.exe; do check '[ -f "$dir/$f" ]' "it installs $f"; done
cmp -s "$dir/ttfrefit.exe" "$(dirname "$zip")/ttfrefit-"*"-win32/ttfrefit.exe" &&
  ok "the installed ttfrefit.exe is the built one" || fail "ttfrefit.exe differs from the built one"
check 'reg_query /v UninstallString | grep -q "uninstall.exe"' "its uninstall command"
check 'reg_query /v DisplayName | grep -q "ttfrefit"' "its name in Add/Remove Programs"
menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/ttfrefit
for p in ttfrefit name; do
  check '[ -f "$menu/$p.lnk" ]' "the Start-menu shortcut $p.lnk"
  # A shortcut names its target and its icon's file as UTF-16 text.
  check 'strings -el "$menu/$p.lnk" | grep -qi "ttfrefit.$p.exe\|\\\\$p.exe"' \
    "$p.lnk points at $p.exe"
done

wine "$dir/uninstall.exe" /S
# The uninstaller runs from a copy of itself in the temporary folder and returns at once.
check 'wait_for "[ ! -e \"$dir\" ]"' "the uninstaller removes the program folder"
check '[ ! -e "$menu" ]' "and the Start-menu folder"
check '! reg_query >/dev/null' "and the Add/Remove Programs entry"

[ "$failures" -eq 0 ] && echo "all passed" || { echo "$failures failed"; exit 1; }
