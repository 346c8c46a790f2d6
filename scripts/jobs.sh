# Sourced by the scripts: the number of parallel build and test jobs. JOBS when set, else one per
# core, but no more than one per 1.5 GB of available memory (a C++ compiler can take that much),
# and at least one.
refit_jobs() {
  if [ -n "${JOBS:-}" ]; then
    echo "$JOBS"
    return
  fi
  local cores mem_kb by_memory
  cores=$(nproc 2>/dev/null || echo 1)
  mem_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || true)
  by_memory=$(( ${mem_kb:-0} / 1572864 ))
  [ -z "$mem_kb" ] && by_memory=$cores
  local jobs=$(( cores < by_memory ? cores : by_memory ))
  echo $(( jobs < 1 ? 1 : jobs ))
}
