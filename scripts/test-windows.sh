#!/usr/bin/env bash
# The Windows pass of the tests: cross-builds the Windows programs and their tests into
# build-windows/ (or $WINDOWS_BUILD_DIR, scripts/build-windows.sh) and runs them with ctest under
# Wine, in a Wine prefix of their own made for this run in a temporary folder (Windows 2000 as
# the version Wine reports, code page 936 by LC_ALL=zh_CN.UTF-8), whose wineserver is ended
# afterwards; the machine's own Wine settings play no part. The Linux build in build/ (or
# $BUILD_DIR) makes the reference repairs. Extra arguments go to ctest. Where Wine cannot run at
# all the pass is skipped with a line saying so.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
windows_build=${WINDOWS_BUILD_DIR:-$top/build-windows}
source "$top/scripts/jobs.sh"
jobs=$(refit_jobs)

WINDOWS_BUILD_DIR=$windows_build bash "$top/scripts/build-windows.sh" \
  -DCMAKE_C_FLAGS="-Werror -Wno-error=restrict" -DCMAKE_CXX_FLAGS="-Werror -Wno-error=restrict" \
  -DTTFREFIT_LINUX_FONTREFIT="$build/cli/fontrefit"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/ttfrefit-wine.XXXXXX")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# No display: Wine's programs draw no window here.
unset DISPLAY WAYLAND_DISPLAY
end_wine() {
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap end_wine EXIT

echo "== Windows tests under Wine ($WINEPREFIX)"
if ! wineboot -i >"$prefix.log" 2>&1 || ! wineserver -w; then
  echo "== Windows pass skipped: Wine cannot run here (wineboot failed):"
  sed 's/^/   /' "$prefix.log" | tail -5
  rm -f "$prefix.log"
  exit 0
fi
rm -f "$prefix.log"
# GetVersionEx then answers 5.0, as Windows 2000 does.
wine reg add 'HKCU\Software\Wine' /v Version /d win2k /f >/dev/null
export TTFREFIT_WINDOWS_VERSION=5.0
export LC_ALL=zh_CN.UTF-8
(cd "$windows_build" && ctest --output-on-failure -j"$jobs" "$@")
