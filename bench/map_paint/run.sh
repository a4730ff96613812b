#!/bin/bash
# Paint benchmark of the map viewer on the medium data set: merges its dumps
# with trakvis-cli (one point and one line layer) and draws them with the
# plots layer offscreen at 1600 x 1000; prints the redraw times and memory.
# Usage: bench/map_paint/run.sh [BUILD_DIR]   (env: BENCH_DATA to reuse a data set;
# MAP_PAINT_PNG, MAP_PAINT_WORK_PNG, MAP_PAINT_THEMED_PNG to save the frames)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shared=${TRAKVIS_SHARED:-$root/../shared}
[ -d "$shared/bench" ] || { echo "no $shared/bench: set TRAKVIS_SHARED" >&2; exit 2; }
cli=$build/trakvis-cli
bench=$build/bench/map_paint
[ -x "$cli" ] && [ -x "$bench" ] || { echo "no $cli or $bench: build first" >&2; exit 2; }

data=${BENCH_DATA:-${TMPDIR:-/tmp}/trakvis-bench-paint-medium}
if [ ! -f "$data/manifest.json" ] || [ ! -f "$data/plots/plots.shp" ]; then
  python3 "$shared/bench/gen_dataset.py" "$data" --performers 6 --days 10 --points 8000 --grid 60 >/dev/null
fi
src=$data/05_Z_GPSa
rm -rf "$src"/___Trans_*
trap 'rm -rf "$src"/___Trans_*' EXIT
"$cli" merge "$src" --performers together --dates together --with-sp >"$data/merge-out.txt" 2>/dev/null
outdir=$(tail -n 1 "$data/merge-out.txt")
pts=$(ls "$outdir"/*.shp | grep -i pkt | head -n 1)
lines=$(ls "$outdir"/*.shp | grep -vi pkt | head -n 1)
echo "layers: $(basename "$pts"), $(basename "$lines"), plots.shp"
QT_QPA_PLATFORM=offscreen "$bench" "$pts" "$lines" "$data/plots/plots.shp" "${MAP_PAINT_PNG:-}" "${MAP_PAINT_WORK_PNG:-}" "${MAP_PAINT_THEMED_PNG:-}"
