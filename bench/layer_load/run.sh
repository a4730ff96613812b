#!/bin/bash
# Layer loading: our GPX reader and shapefile writer against GDAL's ogr2ogr
# on the S data set (6 performers x 10 days x 8000 points), in one run.
# Ours (bench_layer_load, one thread): read every dump into one point
# layer, write it as one point shapefile, read that back (ours and OGR), run
# extent searches. The peer: a loop of `ogr2ogr -append` over the dumps'
# track_points into one shapefile, as a user would do it.
# Usage: bench/layer_load/run.sh [BUILD_DIR]   (env: see bench/lib.sh)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
bench_need ogr2ogr ogrinfo bc
bench=$BENCH_BUILD/bench_layer_load
[ -x "$bench" ] || bench_fail "no $bench: build first"

data=$(bench_dataset)
src=$data/05_Z_GPSa
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" "$src" "$work" >"$work/ours.txt"   # single-threaded
declare -A r
while IFS='=' read -r k v; do r[$k]=$v; done <"$work/ours.txt"

mkdir -p "$work/ogr"
start=$(date +%s.%N)
find "$src" -name '*.gpx' | sort | while read -r f; do
  ogr2ogr -q -f "ESRI Shapefile" -append -nln pts "$work/ogr/pts.shp" "$f" track_points 2>/dev/null
done
end=$(date +%s.%N)
startup_start=$(date +%s.%N)
for i in $(seq "${r[dumps]}"); do ogr2ogr --version >/dev/null; done
startup_end=$(date +%s.%N)
peer_points=$(ogrinfo -so "$work/ogr/pts.shp" pts | sed -n 's/.*Feature Count: //p')

awk -v peer_s="$(echo "$end - $start" | bc)" -v startup_s="$(echo "$startup_end - $startup_start" | bc)" \
    -v peer_points="$peer_points" \
    -v dumps="${r[dumps]}" -v mb="${r[gpx_mb]}" -v points="${r[points]}" -v fields="${r[fields]}" \
    -v read_s="${r[gpx_read_s]}" -v read_mbs="${r[gpx_read_mb_s]}" -v parse_s="${r[xml_parse_s]}" \
    -v parse_mbs="${r[xml_parse_mb_s]}" -v copy_s="${r[copy_s]}" -v load_s="${r[load_s]}" \
    -v write_s="${r[shp_write_s]}" -v readback_s="${r[shp_read_s]}" -v readback_ogr_s="${r[shp_read_ogr_s]}" -v rss_layer="${r[rss_layer_mb]}" \
    -v rss_total="${r[rss_total_mb]}" -v bpp="${r[rss_bytes_per_point]}" -v lbpp="${r[layer_bytes_per_point]}" \
    -v index_s="${r[index_s]}" -v qps="${r[search_per_s]}" -v hpq="${r[search_hits_per_query]}" 'BEGIN {
  ours = load_s + write_s
  printf "data set: %d dumps, %.1f MB of GPX, %d points into one layer (%d fields)\n", dumps, mb, points, fields
  printf "GPX read (one core):      %.3f s = %d MB/s   (target >= 100; XML parsing alone %.3f s = %d MB/s)\n", read_s, read_mbs, parse_s, parse_mbs
  printf "copy into one layer:      %.3f s\n", copy_s
  printf "shapefile write (ours):   %.3f s\n", write_s
  printf "shapefile read back:      %.3f s (through OGR: %.3f s)\n", readback_s, readback_ogr_s
  printf "resident memory of layer: %.1f MB = %d bytes/point (target <= 100 MB; own count %d bytes/point; whole process %.1f MB)\n", rss_layer, bpp, lbpp, rss_total
  printf "search: index %.3f s, %d queries/s of ~200 m boxes (%.0f points each)\n", index_s, qps, hpq
  printf "ogr2ogr loop: %.2f s for %d track points (of which %.2f s are %d program start-ups)\n", peer_s, peer_points, startup_s, dumps
  printf "ours (read + copy + write): %.3f s\n", ours
  printf "ratio ogr2ogr / ours: %.1fx (target >= 5); without its start-ups: %.1fx\n", peer_s / ours, (peer_s - startup_s) / ours
}'
