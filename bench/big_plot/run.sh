#!/bin/bash
# A plot of millions of vertices (a district's boundary) as the controlled
# layer: `trakvis-cli analyze` of the S set's tracks, merged in one layer,
# against two plots of BIG_PLOT_VERTICES vertices in all (default 3,000,000;
# see make_plots.py), and against the same plots at 30,000 vertices in the
# same run: both times and their ratio, and whether both find the same plots covered.
# Usage: bench/big_plot/run.sh [BUILD_DIR]   (work files under $BENCH_DIR,
# default /tmp/trakvis-bench-big-plot; data: see bench/lib.sh)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
bench_need /usr/bin/time ogr2ogr python3
here=$BENCH_ROOT/bench/big_plot
cli=$BENCH_CLI
work=${BENCH_DIR:-${TMPDIR:-/tmp}/trakvis-bench-big-plot}
mkdir -p "$work"
data=$(bench_dataset)
vertices=${BIG_PLOT_VERTICES:-3000000}

src=$data/05_Z_GPSa
rm -rf "$src"/___Trans_*
trap 'rm -rf "$src"/___Trans_*' EXIT
"$cli" merge "$src" --performers together --dates together >"$work/merge.log" 2>&1 ||
  bench_fail "the merge failed (see $work/merge.log)"
merged=$(tail -n 1 "$work/merge.log")
gps=()
for f in "$merged"/*.shp; do gps+=(--gps "$f"); done

# the plots around the centre of the S set's plots
read -r cx cy < <(ogrinfo -so -al "$data/plots/plots.shp" | sed -n 's/^Extent: (\([0-9.]*\), \([0-9.]*\)) - (\([0-9.]*\), \([0-9.]*\)).*/\1 \2 \3 \4/p' |
  awk '{printf "%.0f %.0f\n", ($1 + $3) / 2, ($2 + $4) / 2}')
for n in "$vertices" 30000; do
  rm -f "$work/plots_$n".*
  python3 "$here/make_plots.py" "$work/plots_$n.geojson" "$n" "$cx" "$cy"
  OGR_GEOJSON_MAX_OBJ_SIZE=0 ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:2180 "$work/plots_$n.shp" "$work/plots_$n.geojson"
  rm -f "$work/plots_$n.geojson" "$work/out_$n.xlsx"
  /usr/bin/time -f "%e %M" -o "$work/time_$n" "$cli" analyze --controlled "$work/plots_$n.shp" "${gps[@]}" \
    --buffer 20 --report "$work/out_$n.xlsx" --uncovered-list "$work/uncovered_$n.txt" \
    >"$work/analyze_$n.log" 2>"$work/analyze_$n.err" || { tr '\r' '\n' <"$work/analyze_$n.err" | tail -n 3 >&2; exit 1; }
done
read -r big_s big_kb <"$work/time_$vertices"
read -r small_s small_kb <"$work/time_30000"
echo "analysis against plots of $vertices vertices: $big_s s, peak $((big_kb / 1024)) MB (target <= 3 s for 3M)"
echo "the same plots at 30000 vertices: $small_s s, peak $((small_kb / 1024)) MB"
awk -v a="$big_s" -v b="$small_s" 'BEGIN {printf "ratio: %.1fx for %.0fx the vertices\n", a / b, '"$vertices"' / 30000}'
if cmp -s "$work/uncovered_$vertices.txt" "$work/uncovered_30000.txt"; then
  echo "same plots uncovered at both sizes: yes"
else
  echo "same plots uncovered at both sizes: NO"
fi
