#!/usr/bin/env bash
# PSD benchmark: 4000 x 3000 documents (8-bit RGB RLE, 8-bit RGB raw, 16-bit RGB raw) made by
# ImageMagick, decoded by us through the pipeline at full size, straight to 400 x 300 and as the
# 1/8 preview, and by ImageMagick reading the merged image ('x.psd[0]' to a discarded raw
# image). Both sides are timed the same way: the whole command, warm, median of 5. Prints ours
# over ImageMagick's, then our in-process decode times.
#
# Usage (inside a Wine session, on a Release build):
#   tools/wine-session.sh build-release bench/psd/run.sh [build dir, default build-release]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
B=${1:-$top/build-release}
exe="$B/bench/psd/psd_bench.exe"
convert=/usr/bin/convert
runs=5
[ -x "$convert" ] || { echo "run.sh: $convert missing (tools/setup-machine.sh installs imagemagick)" >&2; exit 1; }
[ -f "$exe" ] || { echo "run.sh: $exe missing; build it: tools/build.sh Release --target psd_bench" >&2; exit 1; }
work="$B/bench-psd"
mkdir -p "$work"

make_file() {   # name, then ImageMagick options
  local name=$1; shift
  [ -f "$work/$name" ] || "$convert" -seed 36 -size 4000x3000 plasma:fractal "$@" "$work/$name"
}
make_file rgb8_rle.psd -depth 8 -compress RLE
make_file rgb8_raw.psd -depth 8 -compress None
make_file rgb16_raw.psd -depth 16 -compress None

# winpath and median_ms.
. "$here/timing.sh"


printf '%-16s %-8s %10s %12s %8s\n' file route ours_ms magick_ms ratio
for f in rgb8_rle.psd rgb8_raw.psd rgb16_raw.psd; do
  magick=$(median_ms "$convert" "$work/$f[0]" -depth 8 rgb:/dev/null)
  for route in full fast preview; do
    ours=$(median_ms "$top/tools/wine-run.sh" "$exe" decode "$(winpath "$work/$f")" "$route")
    ratio=$(awk -v a="$ours" -v b="$magick" 'BEGIN { printf "%.2f", a / b }')
    printf '%-16s %-8s %10s %12s %8s\n' "$f" "$route" "$ours" "$magick" "$ratio"
  done
done
echo "in-process (median of 5):"
"$top/tools/wine-run.sh" "$exe" inprocess "$(winpath "$work/rgb8_rle.psd")" "$(winpath "$work/rgb8_raw.psd")" \
  "$(winpath "$work/rgb16_raw.psd")"
