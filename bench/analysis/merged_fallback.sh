#!/bin/bash
# Merged-like layers made with ogr2ogr, for when `trakvis-cli merge` cannot
# produce them: one point and one line shapefile per dump in EPSG:2180 with
# TLV_USER, TLV_DATA, TLV_UD, GPXUID and a TIME text (yyyy/mm/dd hh:mm:ss,
# the time of day at the same characters as in the merged layers).
# Usage: merged_fallback.sh SOURCE_DIR OUT_DIR
set -e
src=$1; out=$2; mkdir -p "$out"
for d in "$src"/*/; do
  who=$(basename "$d"); case $who in ___Trans_*) continue;; esac
  for f in "$d"*.gpx; do
    base=$(basename "$f" .gpx)
    [[ $base =~ ^([0-9]{4})_?([0-9]{2})_?([0-9]{2})(_SP)?$ ]] || continue
    date="${BASH_REMATCH[1]}-${BASH_REMATCH[2]}-${BASH_REMATCH[3]}"
    key="${who}_${base}"
    extra="'$who' AS TLV_USER, CAST('$date' AS date) AS TLV_DATA, '${who}_${date}' AS TLV_UD"
    ogr2ogr -q -f "ESRI Shapefile" -t_srs EPSG:2180 -spat 13.5 48 25.5 55 -nln "${key}_pkt" \
      "$out/${key}_pkt.shp" "$f" \
      -sql "SELECT track_fid AS GPXUID, CAST(time AS character(19)) AS TIME, $extra FROM track_points" 2>/dev/null
    ogr2ogr -q -f "ESRI Shapefile" -t_srs EPSG:2180 -spat 13.5 48 25.5 55 -nln "${key}_lin" \
      "$out/${key}_lin.shp" "$f" -sql "SELECT $extra FROM tracks" 2>/dev/null
  done
done
