# Shared by the PSD benchmark scripts (sourced): Wine paths and the median of warm runs.

# A Unix path as Wine's programs see it, on drive Z:.
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

# The median of $runs warm runs of a command, in milliseconds (one unmeasured run first).
median_ms() {
  "$@" >/dev/null 2>&1   # warm-up
  local times=()
  for _ in $(seq $runs); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}
