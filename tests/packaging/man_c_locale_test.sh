#!/usr/bin/env bash
# The man pages as man shows them in the C locale (groff's ascii device): no character is lost
# (groff warns of none), and the brand word reads "Yanqiu" where the pages name it.
#   man_c_locale_test.sh PAGE...
set -euo pipefail
failures=0
for page in "$@"; do
  warnings=$(preconv -e UTF-8 "$page" | groff -man -Tascii -ww 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "FAIL: $page in the C locale: $warnings"; failures=$((failures + 1)); }
  text=$(preconv -e UTF-8 "$page" | groff -man -Tascii 2>/dev/null | sed "s/.\x08//g")
  if grep -q '\\\[u96C1\]' "$page" && ! grep -q 'Yanqiu' <<<"$text"; then
    echo "FAIL: $page in the C locale does not show the brand word"
    failures=$((failures + 1))
  fi
  grep -q '""' <<<"$text" && { echo "FAIL: $page shows empty quotes: $(grep '""' <<<"$text" | head -1)"; failures=$((failures + 1)); }
done
echo "checked: $*"
exit $((failures > 0))
