#!/usr/bin/env bash
# Every long option that `fontrefit --help` lists is documented in fontrefit(1) and offered by
# the bash completion, so the two cannot fall behind the program; and the help fits 80 columns.
#   options_documented_test.sh FONTREFIT MAN_PAGE COMPLETION_FILE
set -euo pipefail
fontrefit=$1 man_page=$2 completion=$3
options=$("$fontrefit" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
[ -n "$options" ] || { echo "FAIL: fontrefit --help lists no long option"; exit 1; }
# The man page spells a hyphen \-.
documented=$(sed 's/\\-/-/g' "$man_page")
failures=0
for option in $options; do
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$documented" ||
    { echo "FAIL: fontrefit(1) does not document $option"; failures=$((failures + 1)); }
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" "$completion" ||
    { echo "FAIL: the completion does not offer $option"; failures=$((failures + 1)); }
done
wide=$("$fontrefit" --help | awk 'length > 80 { print length ": " $0 }')
[ -z "$wide" ] || { echo "FAIL: --help lines wider than 80 columns:"; echo "$wide"; failures=$((failures + 1)); }
echo "checked:" $options
exit $((failures > 0))
