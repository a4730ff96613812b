#!/bin/bash
# Paint benchmark of the map viewer on the S data set: merges its dumps
# with trakvis-cli (one point and one line layer) and draws them with the
# plots layer offscreen at 1600 x 1000; prints the redraw times and memory.
# Usage: bench/map_paint/run.sh [BUILD_DIR]   (env: see bench/lib.sh;
# MAP_PAINT_PNG, MAP_PAINT_WORK_PNG, MAP_PAINT_THEMED_PNG (the work area),
# MAP_PAINT_PAN_PNG, MAP_PAINT_THEMED_FULL_PNG to save the frames).
# map_arrows then times the direction arrows on 10,000 lines and on the tracks.
# With MAP_PAINT_KEPT=DIR (layers kept by `trakvis-cli analyze --keep-layers DIR`)
# analysis_layers then times the redraw of the analysis' own layers.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
cli=$BENCH_CLI
bench=$BENCH_BUILD/bench/map_paint
[ -x "$bench" ] || bench_fail "no $bench: build first"

data=$(bench_dataset)
src=$data/05_Z_GPSa
rm -rf "$src"/___Trans_*
trap 'rm -rf "$src"/___Trans_*' EXIT
"$cli" merge "$src" --performers together --dates together --with-sp >"$data/merge-out.txt" 2>/dev/null
outdir=$(tail -n 1 "$data/merge-out.txt")
pts=$(ls "$outdir"/*.shp | grep -i pkt | head -n 1)
lines=$(ls "$outdir"/*.shp | grep -vi pkt | head -n 1)
echo "layers: $(basename "$pts"), $(basename "$lines"), plots.shp"
QT_QPA_PLATFORM=offscreen "$bench" "$pts" "$lines" "$data/plots/plots.shp" "${MAP_PAINT_PNG:-}" "${MAP_PAINT_WORK_PNG:-}" "${MAP_PAINT_THEMED_PNG:-}" "${MAP_PAINT_PAN_PNG:-}" "${MAP_PAINT_THEMED_FULL_PNG:-}"
# The direction arrows: 10,000 lines in view, then the merged tracks.
QT_QPA_PLATFORM=offscreen "$BENCH_BUILD/bench/map_arrows" "$lines"
# The analysis' kept layers, when given.
if [ -n "${MAP_PAINT_KEPT:-}" ]; then
  QT_QPA_PLATFORM=offscreen "$BENCH_BUILD/bench/analysis_layers" "$MAP_PAINT_KEPT"
fi
