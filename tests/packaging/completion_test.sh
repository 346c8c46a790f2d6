#!/usr/bin/env bash
# The bash completion of fontrefit: options, option values (also after '='), and paths after
# the options: folders and .ttf files in any case, nothing else.
#   completion_test.sh COMPLETION_FILE
set -uo pipefail
source "$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/fonts/sub"
touch "$scratch/fonts/a.ttf" "$scratch/fonts/B.TTF" "$scratch/fonts/notes.txt"
cd "$scratch"

failures=0
# expect "WANTED WORDS" WORD... : completes the last word of the command line.
expect() {
  local wanted=$1
  shift
  COMP_WORDS=(fontrefit "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _fontrefit
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  wanted=$(printf '%s\n' $wanted | sort | tr '\n' ' ')
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: fontrefit $*: got '$got', wanted '$wanted'"
    failures=$((failures + 1))
  fi
}

expect "--mode" --mo
expect "--files-from --follow-symlinks --forget-record" --f
expect "--jobs --json" --j
expect "--dry-run" --dr
expect "--check" --ch
expect "--all" --al
expect "--quiet" --qu
expect "--verbose --version" --ve
expect "--null" --nu
expect "--sync" --sy
expect "--help" --h
expect "rebase repack" --mode ""
expect "repack" -m rep
expect "rebase" --mode = reb
expect "$(seq 1 "$(nproc)")" --jobs ""
expect "$(seq 1 "$(nproc)")" -j ""
expect "fonts" fon
expect "fonts/a.ttf fonts/B.TTF fonts/sub" fonts/
expect "" -- --d

# Every option the man page documents is offered.
COMP_WORDS=(fontrefit -)
COMP_CWORD=1
_fontrefit
for option in --mode --dry-run --check --all --jobs --json --verbose --quiet --files-from --null \
  --sync --follow-symlinks --help --version; do
  printf '%s\n' "${COMPREPLY[@]}" | grep -qx -- "$option" || {
    echo "FAIL: '-' does not offer $option"
    failures=$((failures + 1))
  }
done

[ "$failures" -eq 0 ] && echo "all completions as expected"
exit $((failures > 0))
