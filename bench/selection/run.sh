#!/bin/bash
# Times `trakvis-cli select` (the attribute search, the manager's list and
# "Zapisz selekcję jako" to a shapefile) against GDAL's tools doing the same
# job (bench/peers/selection_ogr2ogr.sh: ogrinfo -where listing, ogr2ogr
# -where saving) on one merged point layer of the S data set (about 480,000
# points: the dumps merged with performers and dates together, the _SP dumps'
# points appended by ogr2ogr, outside the timing). Two conditions: one
# performer (TLV_USER = '...') and a numeric comparison (GPXPART >= 6).
# Prints the medians of three runs, the ratio, our peak memory, and whether
# both sides selected the same number of objects.
# Usage: bench/selection/run.sh [BUILD_DIR]   (env: see bench/lib.sh)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
bench_need ogr2ogr ogrinfo bc /usr/bin/time
cli=$BENCH_CLI

data=$(bench_dataset)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data/05_Z_GPSa" "$work/src"
rm -rf "$work/src"/___Trans_*
"$cli" merge "$work/src" --performers together --dates together --with-sp >"$work/merge.txt" 2>/dev/null
outdir=$(tail -n 1 "$work/merge.txt")
layer=$work/punkty.shp
first=1
for f in "$outdir"/*_pkt.shp; do
  if [ $first = 1 ]; then
    ogr2ogr -q -f "ESRI Shapefile" -nln punkty "$layer" "$f"
    first=0
  else
    ogr2ogr -q -append -nln punkty "$layer" "$f"
  fi
done
cp "$outdir"/$(ls "$outdir" | grep '_pkt.prj$' | head -n 1) "$work/punkty.prj"
points=$(ogrinfo -so -al "$layer" | sed -n 's/^Feature Count: //p')
who=$(ls "$work/src" | grep -v '^___Trans_' | head -n 1)
echo "layer: $points points, $(nproc) cores"

run_case() {
  local label=$1 field=$2 op=$3 value=$4 where=$5
  local times=() ptimes=() i
  for i in 1 2 3; do
    rm -f "$work"/ours.*
    /usr/bin/time -v -o "$work/time$i.txt" "$cli" select "$layer" --field "$field" --op "$op" --value "$value" \
      --save "$work/ours.shp" >"$work/ours_list.txt" 2>"$work/ours_err.txt"
    times+=("$(bench_wall_seconds "$work/time$i.txt")")
    rm -f "$work"/peer.*
    local start end
    start=$(date +%s.%N)
    bash "$BENCH_PEERS/selection_ogr2ogr.sh" "$layer" "$where" "$work/peer.shp" "$work/peer_list.txt"
    end=$(date +%s.%N)
    ptimes+=("$(echo "$end - $start" | bc -l)")
  done
  local ours peer rss n_ours n_peer
  ours=$(bench_median "${times[@]}")
  peer=$(bench_median "${ptimes[@]}")
  rss=$(cat "$work"/time?.txt | awk -F': ' '/Maximum resident set size/ {if ($2 > m) m = $2} END {printf "%.1f", m/1024}')
  n_ours=$(tail -n 1 "$work/ours_list.txt" | sed -n 's/^selected \([0-9]*\),.*/\1/p')
  n_peer=$(ogrinfo -so -al "$work/peer.shp" | sed -n 's/^Feature Count: //p')
  echo "$label: $(tail -n 1 "$work/ours_list.txt")"
  printf '  trakvis-cli select (search, list, save): %.2f s (median of %s s), peak memory %s MB\n' "$ours" "${times[*]}" "$rss"
  printf '  ogrinfo -where + ogr2ogr -where:         %.2f s (median of %s s), %s objects saved\n' "$peer" "${ptimes[*]}" "$n_peer"
  printf '  ratio (GDAL tools / ours): %.1fx; same count: %s\n' "$(echo "$peer / $ours" | bc -l)" \
    "$([ "$n_ours" = "$n_peer" ] && echo yes || echo "NO ($n_ours against $n_peer)")"
}

run_case "TLV_USER = $who" TLV_USER = "$who" "TLV_USER = '$who'"
run_case "GPXPART >= 6" GPXPART ">=" 6 "GPXPART >= 6"
