#!/usr/bin/env bash
# Script engine benchmark: runs each program through tools/xsrun under Wine and the same program
# in Lua 5.4 (Debian's lua5.4), and prints the seconds of each and the ratio ours/Lua, measured
# side by side in one run. Both figures are taken inside the process, for compiling and running
# the program without the start of the interpreter: xsrun reports its engine's time (wall clock)
# when XSRUN_TIME is set, time.lua the processor time of loading and running the Lua program.
# Each figure is the best of three runs.
#
# usage: bench/script/run.sh [BUILD_DIR]     (default: build-check; xsrun must be built there)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
B=$(cd "${1:-$top/build-check}" && pwd)

if [ "${XSRUN_BENCH_INSIDE:-}" != 1 ]; then
  [ -f "$B/tools/xsrun/xsrun.exe" ] || { echo "build xsrun first: cmake --build $B --target xsrun" >&2; exit 1; }
  command -v lua5.4 >/dev/null || { echo "lua5.4 is missing: apt-get install lua5.4" >&2; exit 1; }
  export XSRUN_BENCH_INSIDE=1
  exec "$top/tools/wine-session.sh" "$B" "$0" "$B"
fi

runner="$B/tools/xsrun/xsrun.exe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/generate.py" "$work"
for f in fib loop concat structs hostcall; do
  cp "$here/$f.xs" "$here/$f.lua" "$work/"
done

# Nanoseconds that the fastest of three runs reports on standard error as "<who>: time <s>";
# the program's output goes to $work/out.
best_of_three() {
  local best=""
  for _ in 1 2 3; do
    "$@" >"$work/out" 2>"$work/err" || { echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
    local ns
    ns=$(awk '/^(xsrun|lua): time / { printf "%.0f", $3 * 1e9 }' "$work/err")
    if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
  done
  echo "$best"
}
ours() { XSRUN_TIME=1 best_of_three "$top/tools/wine-run.sh" "$runner" "Z:$work/$1.xs"; }
lua() { best_of_three lua5.4 "$here/time.lua" "$work/$1.lua"; }

printf '%-44s %10s %10s %9s\n' "program" "ours (s)" "Lua (s)" "ours/Lua"
for entry in \
  "fib|recursive fib(32)" \
  "loop|20,000,000 iterations of int arithmetic" \
  "concat|100,000 one-character concatenations" \
  "structs|1,000,000 RECTs in an array, 5 sweeps" \
  "hostcall|1,000,000 host function calls" \
  "parse|parse a generated 5,000-line script" \
  "sum|parse and run one 2,000-term sum" \
  "sum500|  the same with 500 terms" \
  "sum1000|  the same with 1,000 terms" \
  "sum2000|  the same with 2,000 terms" \
  "sum3900|  the same with 3,900 terms"; do
  name=${entry%%|*}
  label=${entry#*|}
  o=$(ours "$name"); o_out=$(head -c 40 "$work/out" | tr -d '\r\n')
  l=$(lua "$name"); l_out=$(head -c 40 "$work/out" | tr -d '\r\n')
  awk -v label="$label" -v o="$o" -v l="$l" -v oo="$o_out" -v lo="$l_out" 'BEGIN {
    ratio = l > 0 ? sprintf("%9.1f", o / l) : "        -";
    printf "%-44s %10.4f %10.4f %s   (%s | %s)\n", label, o / 1e9, l / 1e9, ratio, oo, lo }'
done
