#!/bin/bash
# Times `trakvis-cli merge` against a user's ogr2ogr loop doing the same job
# (bench/peers/merge_ogr2ogr.sh: every dump's points and tracks in the box
# lon 13.5..25.5 / lat 48..55, performer and date fields, WGS 84 ->
# EPSG:2180) on the S data set, in one run, and prints the ratio, our peak
# memory and our throughput.
# Usage: bench/merge/run.sh [BUILD_DIR]   (env: see bench/lib.sh)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
bench_need ogr2ogr ogrinfo bc /usr/bin/time
cli=$BENCH_CLI

data=$(bench_dataset)
src=$data/05_Z_GPSa
rm -rf "$src"/___Trans_*
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -rf "$src"/___Trans_*' EXIT

mb=$(du -sm --apparent-size "$src" | cut -f1)
dumps=$(find "$src" -name '*.gpx' | wc -l)
echo "data set: $dumps dumps, ${mb} MB of GPX, $(nproc) cores"

# ours: both name forms, as the peer takes them; default "1992". Three runs,
# the median counts (each writes its own ___Trans_ directory).
times=()
for i in 1 2 3; do
  /usr/bin/time -v -o "$work/time$i.txt" "$cli" merge "$src" --with-sp >"$work/out.txt" 2>"$work/err.txt"
  times+=("$(bench_wall_seconds "$work/time$i.txt")")
done
ours=$(bench_median "${times[@]}")
rss=$(cat "$work"/time?.txt | awk -F': ' '/Maximum resident set size/ {if ($2 > m) m = $2} END {printf "%.1f", m/1024}')
outdir=$(tail -n 1 "$work/out.txt")
summary=$(tr '\r' '\n' <"$work/err.txt" | grep '^Grupy: .*punkty' | tail -n 1)
points=$(echo "$summary" | sed -n 's/.*punkty: \([0-9]*\).*/\1/p')
vertices=$(echo "$summary" | sed -n 's/.*wierzchołki linii: \([0-9]*\).*/\1/p')
files=$(ls "$outdir"/*.shp | wc -l)

# the peer
peer_out=$work/peer
start=$(date +%s.%N)
bash "$BENCH_PEERS/merge_ogr2ogr.sh" "$src" "$peer_out" >/dev/null 2>&1
end=$(date +%s.%N)
peer=$(echo "$end - $start" | bc -l)
peer_points=0
for f in "$peer_out"/*_pkt.shp; do
  n=$(ogrinfo -so -al "$f" 2>/dev/null | sed -n 's/^Feature Count: //p')
  peer_points=$((peer_points + ${n:-0}))
done

echo "$summary"
printf 'trakvis-cli merge: %.2f s (median of %s s), peak memory %s MB, %d shapefiles\n' "$ours" "${times[*]}" "$rss" "$files"
printf 'ogr2ogr loop:      %.2f s (%d points written)\n' "$peer" "$peer_points"
printf 'ratio (ogr2ogr / ours): %.1fx (target >= 20x)\n' "$(echo "$peer / $ours" | bc -l)"
printf 'throughput: %.0f points/s (point file records; %.0f with the line vertices)\n' \
  "$(echo "$points / $ours" | bc -l)" "$(echo "($points + $vertices) / $ours" | bc -l)"
