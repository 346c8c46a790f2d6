#!/usr/bin/env bash
# fontrefit.exe under Wine as a user runs it (scripts/test-windows.sh gives the Wine prefix and
# code page 936):
#   fontrefit_win32_test.sh FONTREFIT.EXE LINUX_REFERENCE SAMPLES SCRATCH LINUX_FONTREFIT
# Its repairs of the sample fonts, in each mode, are byte for byte the Linux fontrefit's
# (LINUX_REFERENCE, made by WindowsLinuxReference), and so are its repairs of two large real
# fonts (--all), which ots-sanitize and fontTools accept; --check, --dry-run, a missing file and a bad
# option give the Linux exit codes and leave the files as they were; wildcards and folders are
# expanded by the program, --files-from with -0 reads a list; a folder and a font with Chinese
# names round-trip in code page 936, in the text lines (in the ANSI code page, to a pipe) and in
# --json (UTF-8); Ctrl+C stops a run after the repairs under way, touching no other font.
set -uo pipefail
exe=$1 reference=$2 samples=$3 scratch=$4 linux_fontrefit=$5
check_font=$(cd "$(dirname "$0")/../support" && pwd)/check_font.py
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
fresh() {  # fresh FOLDER: the sample fonts, as they are, in FOLDER
  rm -rf "$1" && mkdir -p "$1" && cp "$samples"/*.ttf "$1"/
}
run() {  # run ARGS...: fontrefit.exe in $scratch, its output in $out/$err, its status in $status
  out=$(cd "$scratch" && wine "$exe" "$@" 2>"$scratch.err")
  status=$?
  err=$(cat "$scratch.err")
}
same_as() {  # same_as FOLDER REFERENCE_FOLDER
  for font in "$samples"/*.ttf; do
    name=$(basename "$font")
    cmp -s "$1/$name" "$2/$name" || fail "$1/$name differs from $2/$name"
  done
}

rm -rf "$scratch"
mkdir -p "$scratch"

# Both modes over a folder, a wildcard and --files-from -0: the Linux bytes.
fresh "$scratch/rebase"
run --all rebase
[ "$status" = 0 ] || fail "--all rebase: status $status: $err"
same_as "$scratch/rebase" "$reference/rebase"
fresh "$scratch/repack"
run --all --mode repack 'repack\*.ttf'
[ "$status" = 0 ] || fail "--mode repack wildcard: status $status: $err"
same_as "$scratch/repack" "$reference/repack"
fresh "$scratch/listed"
(cd "$scratch/listed" && printf 'listed\\%s\0' *.ttf) >"$scratch/list"
run --all -0 --files-from list
[ "$status" = 0 ] || fail "--files-from -0: status $status: $err"
same_as "$scratch/listed" "$reference/rebase"
[ "$(grep -c ': repaired: ' <<<"$out")" = 5 ] || fail "--files-from: not 5 repaired: $out"

# Real fonts, 5 MB and 51 MB, every font given the table pass: the Linux bytes, accepted by
# ots-sanitize and read whole by fontTools.
mkdir -p "$scratch/real-linux" "$scratch/real"
for font in /usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf \
  /usr/share/fonts/truetype/babelstone/BabelStoneHan.ttf; do
  cp "$font" "$scratch/real-linux/" && cp "$font" "$scratch/real/" || fail "cannot copy $font"
done
"$linux_fontrefit" --all --quiet "$scratch/real-linux" || fail "the Linux fontrefit failed"
run --all real
[ "$status" = 0 ] || fail "--all on real fonts: status $status: $err"
for font in "$scratch"/real/*.ttf; do
  name=$(basename "$font")
  cmp -s "$font" "$scratch/real-linux/$name" || fail "real font $name differs from Linux's repair"
  ots-sanitize "$font" >/dev/null 2>&1 || fail "ots-sanitize refuses the repaired $name"
  facts=$(/usr/bin/python3 "$check_font" "$font")
  grep -qx 'ok 1' <<<"$facts" || fail "fontTools does not read the repaired $name whole: $facts"
done
rm -rf "$scratch/real-linux" "$scratch/real"

# --jobs: Win32 threads, the results in list order, a font named twice repaired once after
# the other.
fresh "$scratch/jobs"
run --all -n -j 1 jobs
one_job=$out
run --all -n -j 4 jobs
[ "$status" = 0 ] && [ "$out" = "$one_job" ] || fail "-j 4 does not report as -j 1: $out"
run --all -j 4 'jobs\yanqiu-song-needs-repair.ttf' jobs 'jobs\yanqiu-song-needs-repair.ttf'
[ "$status" = 0 ] || fail "-j 4 with a font named twice: status $status: $err"
[ "$(grep -c '^jobs\\yanqiu-song-needs-repair.ttf: ' <<<"$out")" = 3 ] &&
  [ "$(head -1 <<<"$out" | cut -d: -f2)" = " repaired" ] &&
  [ "$(tail -1 <<<"$out" | cut -d: -f2)" = " already right" ] ||
  fail "-j 4 with a font named twice: $out"
same_as "$scratch/jobs" "$reference/rebase"

# --check and --dry-run write nothing; --check fails while a font would change.
fresh "$scratch/check"
run --check check
[ "$status" = 1 ] || fail "--check on fonts that need repair: status $status"
same_as "$scratch/check" "$samples"
run --dry-run --json check
[ "$status" = 0 ] || fail "--dry-run: status $status"
same_as "$scratch/check" "$samples"
/usr/bin/python3 -c '
import json, sys
lines = sys.stdin.read().splitlines()
assert len(lines) == 7, lines
for line in lines:
    record = json.loads(line)
    assert record["dry_run"] is True and record["file"].startswith("check\\"), record
' <<<"$out" || fail "--dry-run --json is not 7 JSON objects of a dry run: $out"
run check
run --check check
[ "$status" = 0 ] || fail "--check after the repair: status $status: $out"

# Usage errors and missing files.
run --no-such-option
[ "$status" = 2 ] || fail "a bad option: status $status"
run missing.ttf
[ "$status" = 1 ] || fail "a missing file: status $status"
[[ $out == *"missing.ttf: failed: cannot open the file for update: No such file or directory"* ]] ||
  fail "a missing file: $out"
run --check missing.ttf
[ "$status" = 2 ] || fail "--check with a failed file: status $status, not diff's 2 for trouble"

# Ctrl+C in the middle of a run of 400 fonts on two threads: Wine turns the SIGINT a terminal
# sends into the console's Ctrl+C event. The repairs under way finish, no other is started, the
# run says so and ends with status 130, as the Linux program does on SIGINT; every font is then
# either the Linux repair, byte for byte (the first N of the list, the N reported), or as it
# was, and no record is left.
mkdir -p "$scratch/stop"
for i in $(seq 1000 1399); do cp "$samples/yanqiu-song-needs-repair.ttf" "$scratch/stop/f$i.ttf"; done
(cd "$scratch" && exec wine "$exe" --all --jobs 2 stop >"$scratch.out" 2>"$scratch.err") &
pid=$!
for _ in $(seq 400); do
  [ -s "$scratch.out" ] && break
  sleep 0.05
done
kill -INT "$pid"
wait "$pid"
status=$?
reported=$(wc -l <"$scratch.out")
err=$(cat "$scratch.err")
[ "$status" = 130 ] || fail "Ctrl+C: status $status: $err"
[[ $err == *"stopped by Ctrl+C after $reported files; the repairs under way were finished, no other file was touched"* ]] ||
  fail "Ctrl+C: $reported reported, and: $err"
[ "$reported" -gt 0 ] && [ "$reported" -lt 400 ] || fail "Ctrl+C did not stop the run midway: $reported"
[ "$(grep -c ': repaired: ' "$scratch.out")" = "$reported" ] || fail "Ctrl+C: $(cat "$scratch.out")"
index=0
for font in "$scratch"/stop/f*.ttf; do
  if [ "$index" -lt "$reported" ]; then
    cmp -s "$font" "$reference/rebase/yanqiu-song-needs-repair.ttf" ||
      fail "Ctrl+C: $font was reported but is not the Linux repair"
  else
    cmp -s "$font" "$samples/yanqiu-song-needs-repair.ttf" || fail "Ctrl+C: $font was touched"
  fi
  index=$((index + 1))
done
[ -z "$(find "$scratch/stop" -name '*.refit-journal')" ] || fail "Ctrl+C left a record"
rm -rf "$scratch/stop" "$scratch.out"

# Chinese names in code page 936: 雁丘字体\宋体.ttf. The Unix names are UTF-8; Wine hands the
# program the path in its ANSI code page (936), and the program writes it back.
mkdir -p "$scratch/雁丘字体"
cp "$samples/yanqiu-song-needs-repair.ttf" "$scratch/雁丘字体/宋体.ttf"
out=$(cd "$scratch" && wine "$exe" --json '雁丘字体\宋体.ttf' 2>/dev/null)
status=$?
[ "$status" = 0 ] || fail "a Chinese path: status $status"
/usr/bin/python3 -c '
import json, sys
record = json.loads(sys.stdin.buffer.read().decode("utf-8"))
assert record["file"] == "雁丘字体\\宋体.ttf" and record["status"] == "repaired", record
' <<<"$out" || fail "--json with a Chinese path: $out"
cmp -s "$scratch/雁丘字体/宋体.ttf" "$reference/rebase/yanqiu-song-needs-repair.ttf" ||
  fail "the font with a Chinese name is not repaired as on Linux"
text=$(cd "$scratch" && wine "$exe" -n '雁丘字体\*.ttf' 2>/dev/null | iconv -f GBK -t UTF-8)
[[ $text == "雁丘字体\\宋体.ttf: already right: "* ]] || fail "the text line in GBK: $text"

rm -rf "$scratch" "$scratch.err"
if [ "$failures" -gt 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "fontrefit.exe under Wine: as on Linux"
