#!/bin/bash
# Thematic colouring benchmark on the S data set merged by trakvis-cli
# (performers and dates together: its point layer is the largest merged
# layer, 480,000 points, 60 values of TLV_UD):
#  - in one process: colour-layer by TLV_UD, the first redraw after it and
#    later redraws (build/bench/colour_layer);
#  - side by side, whole commands: `trakvis-cli colour --by both` (read the
#    layer, colour it, write its settings file) against the peer, GDAL's
#    `ogrinfo -sql "SELECT DISTINCT TLV_UD ... ORDER BY TLV_UD"` (read the
#    layer, list its sorted values), median of 5 each, and the ratio.
# Usage: bench/colour/run.sh [BUILD_DIR]   (env: see bench/lib.sh; COLOUR_PNG
# to save the coloured frame)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
bench_need ogrinfo
bench=$BENCH_BUILD/bench/colour_layer
[ -x "$bench" ] || bench_fail "no $bench: build first"
cli=$BENCH_CLI

data=$(bench_dataset)
src=$data/05_Z_GPSa
rm -rf "$src"/___Trans_*
trap 'rm -rf "$src"/___Trans_*' EXIT
"$cli" merge "$src" --performers together --dates together --with-sp >"$data/merge-out.txt" 2>/dev/null
outdir=$(tail -n 1 "$data/merge-out.txt")
layer=$(ls -S "$outdir"/*.shp | head -n 1)
name=$(basename "$layer" .shp)
echo "layer: $(basename "$layer") ($(du -h "$layer" | cut -f1) .shp)"

QT_QPA_PLATFORM=offscreen "$bench" "$layer" TLV_UD "${COLOUR_PNG:-}"

now() { date +%s.%N; }
ours=() peer=()
for i in 1 2 3 4 5; do
  t0=$(now)
  "$cli" colour --by both "$layer" >/dev/null
  t1=$(now)
  ogrinfo -ro -q -sql "SELECT DISTINCT TLV_UD FROM \"$name\" ORDER BY TLV_UD" "$layer" >/dev/null
  t2=$(now)
  ours+=("$(echo "$t1 - $t0" | bc -l)")
  peer+=("$(echo "$t2 - $t1" | bc -l)")
done
o=$(bench_median "${ours[@]}")
p=$(bench_median "${peer[@]}")
printf 'trakvis-cli colour --by both: %.3f s; ogrinfo SELECT DISTINCT: %.3f s (median of 5); ratio %.1fx\n' \
  "$o" "$p" "$(echo "$p / $o" | bc -l)"
