#!/usr/bin/env bash
# Counts the system calls of one expansion of the folder of 20,000 subfolders: runs
# folder_tree_bench --count-calls under strace and counts, by name, the calls between the
# benchmark's two marker calls (the markers themselves left out).
#   bench/count_folder_tree_calls.sh [path/to/folder_tree_bench]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$top/build/bench/folder_tree_bench}
subfolders=20000
log=$(mktemp)
trap 'rm -f "$log"' EXIT
strace -f -qq -o "$log" "$bench" --count-calls >/dev/null
awk -v subfolders="$subfolders" '
  /folder-tree-bench-begin/ { on = 1; next }
  /folder-tree-bench-end/ { on = 0; next }
  on && /^[0-9]+ +[a-z_0-9]+\(/ && !/resumed>/ {
    name = $2
    sub(/\(.*/, "", name)
    n[name]++
    total++
  }
  END {
    for (k in n) printf "%9d  %s\n", n[k], k | "sort -rn"
    close("sort -rn")
    printf "%9d  in all, %.2f per subfolder\n", total, total / subfolders
  }' "$log"
