#!/usr/bin/env bash
# Layered PSD benchmark: a 10-layer 3000 x 2000 RGB document at 8 and 16 bits (normal, separable
# and non-separable modes, masks, a clipping chain, a group, fill opacity), written by psd_bench
# itself with the tests' PSD writer and decoded from its layers; against the compositor of
# python3-psd-tools on the same files (PSDImage.open(f).composite(ignore_preview=True): composed
# from the layers, not the stored merged image). Both sides are timed the
# same way: the whole command, warm, median of 5. A third document, filled8.psd, holds a pixel
# layer under a gradient fill and a pattern fill layer; a fourth, complete8.psd, a pixel layer
# under levels, curves and hue/saturation layers, the same two fills, a shape with a stroke and a
# layer with a drop shadow. Prints ours over theirs, then our in-process layered decode times. Speed only:
# exactness is the tests' business, and the reference leaves adjustment layers and most layer
# effects out of its composite (its documentation says so), so it does less work on
# complete8.psd than we do.
#
# Usage (inside a Wine session, on a Release build):
#   tools/wine-session.sh build-release bench/psd/layers.sh [build dir, default build-release]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
B=${1:-$top/build-release}
exe="$B/bench/psd/psd_bench.exe"
runs=5
python=/usr/bin/python3   # the Debian interpreter that python3-psd-tools belongs to
"$python" -c 'import psd_tools' 2>/dev/null ||
  { echo "layers.sh: python3-psd-tools missing (tools/setup-machine.sh installs it)" >&2; exit 1; }
[ -f "$exe" ] || { echo "layers.sh: $exe missing; build it: tools/build.sh Release --target psd_bench" >&2; exit 1; }
work="$B/bench-psd"
mkdir -p "$work"

# winpath and median_ms.
. "$here/timing.sh"

for depth in 8 16; do
  f="$work/layered$depth.psd"
  [ -f "$f" ] || "$top/tools/wine-run.sh" "$exe" make-layered "$(winpath "$f")" "$depth"
done
[ -f "$work/filled8.psd" ] || "$top/tools/wine-run.sh" "$exe" make-filled "$(winpath "$work/filled8.psd")"
[ -f "$work/complete8.psd" ] || "$top/tools/wine-run.sh" "$exe" make-complete "$(winpath "$work/complete8.psd")"

compose='import sys; from psd_tools import PSDImage; PSDImage.open(sys.argv[1]).composite(ignore_preview=True)'
printf '%-16s %10s %14s %8s\n' file ours_ms psd_tools_ms ratio
for name in layered8 layered16 filled8 complete8; do
  f="$work/$name.psd"
  "$top/tools/wine-run.sh" "$exe" decode "$(winpath "$f")" layers ||
    { echo "layers.sh: our layered decode of $f failed" >&2; exit 1; }
  "$python" -c "$compose" "$f" || { echo "layers.sh: psd-tools cannot compose $f" >&2; exit 1; }
  ours=$(median_ms "$top/tools/wine-run.sh" "$exe" decode "$(winpath "$f")" layers)
  theirs=$(median_ms "$python" -c "$compose" "$f")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
  printf '%-16s %10s %14s %8s\n' "$name.psd" "$ours" "$theirs" "$ratio"
done
echo "in-process (median of 5):"
"$top/tools/wine-run.sh" "$exe" inlayers "$(winpath "$work/layered8.psd")" "$(winpath "$work/layered16.psd")" \
  "$(winpath "$work/filled8.psd")" "$(winpath "$work/complete8.psd")"
