#!/bin/bash
# Times `trakvis-cli merge` against a user's ogr2ogr loop doing the same job
# (../shared/bench/peers/merge_ogr2ogr.sh: every dump's points and tracks in
# the box lon 13.5..25.5 / lat 48..55, performer and date fields, WGS 84 ->
# EPSG:2180) on the medium data set, in one run, and prints the ratio, our
# peak memory and our throughput.
# Usage: bench/merge/run.sh [BUILD_DIR]   (env: BENCH_DATA to reuse a data set)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shared=${TRAKVIS_SHARED:-$root/../shared}
[ -d "$shared/bench" ] || { echo "no $shared/bench: set TRAKVIS_SHARED" >&2; exit 2; }
cli=$build/trakvis-cli
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 2; }

data=${BENCH_DATA:-${TMPDIR:-/tmp}/trakvis-bench-merge-medium}
if [ ! -f "$data/manifest.json" ]; then
  python3 "$shared/bench/gen_dataset.py" "$data" --performers 6 --days 10 --points 8000 --grid 60 --no-shp >/dev/null
fi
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
  times+=("$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$work/time$i.txt")")
done
ours=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 2p)
rss=$(cat "$work"/time?.txt | awk -F': ' '/Maximum resident set size/ {if ($2 > m) m = $2} END {printf "%.1f", m/1024}')
outdir=$(tail -n 1 "$work/out.txt")
summary=$(tr '\r' '\n' <"$work/err.txt" | grep '^Grupy: .*punkty' | tail -n 1)
points=$(echo "$summary" | sed -n 's/.*punkty: \([0-9]*\).*/\1/p')
vertices=$(echo "$summary" | sed -n 's/.*wierzchołki linii: \([0-9]*\).*/\1/p')
files=$(ls "$outdir"/*.shp | wc -l)

# the peer
peer_out=$work/peer
start=$(date +%s.%N)
bash "$shared/bench/peers/merge_ogr2ogr.sh" "$src" "$peer_out" >/dev/null 2>&1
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
