#!/usr/bin/env bash
# Checks Windows programs for Windows 2000 SP4: each is PE32 (i386), its PE header asks for OS
# and subsystem versions of at most 5.0, and every function it imports (objdump -p) is listed,
# with its DLL, in LIST (windows/win2000-imports.txt: "DLL Function" per line, # for comments),
# which holds only functions that Windows 2000 has. See docs/windows.md for how to add one.
#   check-windows-imports.sh LIST PROGRAM.exe...
set -euo pipefail
# objdump's words, untranslated, whatever the locale the tests run in.
export LC_ALL=C
list=$1
shift
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
allowed=$(grep -v '^#' "$list" | awk 'NF == 2 {print toupper($1) " " $2}' | sort -u)
status=0
for program in "$@"; do
  name=$(basename "$program")
  header=$("$objdump" -p "$program")
  format=$("$objdump" -f "$program")
  if [[ $format != *"file format pei-i386"* ]]; then
    echo "$name: not a PE32 (i386) image" >&2
    status=1
  fi
  for field in MajorOSystemVersion MajorSubsystemVersion; do
    major=$(awk -v f="$field" '$1 == f {print $2}' <<<"$header")
    minor=$(awk -v f="${field/Major/Minor}" '$1 == f {print $2}' <<<"$header")
    if [ -z "$major" ] || [ "$major" -gt 5 ] || { [ "$major" -eq 5 ] && [ "$minor" -gt 0 ]; }; then
      echo "$name: $field $major.$minor asks for more than Windows 2000 (5.0)" >&2
      status=1
    fi
  done
  # The import tables: "DLL Name: X" opens a DLL's list; each entry's last field is the name.
  imports=$(awk '
    /^\tDLL Name: / {dll = toupper($3); next}
    dll != "" && /^\t[ ]*[0-9a-f]+\t/ {print dll " " $NF; next}
    /^$/ && dll != "" {dll = ""}
  ' <<<"$header" | sort -u)
  if [ -z "$imports" ]; then
    echo "$name: no imports found (objdump's output changed?)" >&2
    status=1
  fi
  missing=$(comm -23 <(echo "$imports") <(echo "$allowed"))
  if [ -n "$missing" ]; then
    echo "$name imports what is not in $list (not known to be in Windows 2000):" >&2
    sed 's/^/  /' <<<"$missing" >&2
    status=1
  else
    echo "$name: $(wc -l <<<"$imports") imports, all in Windows 2000"
  fi
done
exit $status
