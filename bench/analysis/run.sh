#!/bin/bash
# Coverage analysis benchmark: `trakvis-cli analyze` against the geopandas
# script of the peers on the same merged medium data set, in one run.
# Usage: bench/analysis/run.sh [BUILD_DIR]   (work files under $BENCH_DIR,
# default /tmp/trakvis-bench-analysis; the data set is kept between runs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli="$build/trakvis-cli"
shared="$root/../shared/bench"
work=${BENCH_DIR:-/tmp/trakvis-bench-analysis}
mkdir -p "$work"
data="$work/medium"

if [ ! -f "$data/plots/plots.shp" ]; then
  echo "generating the medium data set ..."
  python3 "$shared/gen_dataset.py" "$data" --performers 6 --days 10 --points 8000 --grid 60 >/dev/null
fi

# merged layers: our merge when it yields them, else ogr2ogr (said below)
merged=""
for d in "$data"/05_Z_GPSa/___Trans_*; do
  [ -d "$d" ] && ls "$d"/*_pkt.shp >/dev/null 2>&1 && merged=$d
done
if [ -z "$merged" ]; then
  rm -rf "$data"/05_Z_GPSa/___Trans_*
  if "$cli" merge "$data/05_Z_GPSa" >"$work/merge.log" 2>&1; then :; fi
  for d in "$data"/05_Z_GPSa/___Trans_*; do
    [ -d "$d" ] && ls "$d"/*_pkt.shp >/dev/null 2>&1 && merged=$d
  done
fi
if [ -n "$merged" ]; then
  how="trakvis-cli merge"
else
  rm -rf "$data"/05_Z_GPSa/___Trans_*
  merged="$work/merged_ogr2ogr"
  [ -d "$merged" ] || "$here/merged_fallback.sh" "$data/05_Z_GPSa" "$merged"
  how="ogr2ogr (trakvis-cli merge gave no layers, see $work/merge.log)"
fi
echo "merged layers: $merged (made by $how)"

gps=()
for f in "$merged"/*_pkt.shp "$merged"/*_lin.shp; do gps+=(--gps "$f"); done
out="$work/out"
rm -rf "$out"; mkdir -p "$out"

/usr/bin/time -f "%e %M" -o "$out/ours.time" \
  "$cli" analyze --controlled "$data/plots/plots.shp" "${gps[@]}" --buffer 20 \
  --report "$out/ours.xlsx" --uncovered-list "$out/ours_uncovered.txt" >"$out/ours.log" 2>"$out/ours.err"
/usr/bin/time -f "%e %M" -o "$out/peer.time" \
  /usr/bin/python3 "$shared/peers/analysis_geopandas.py" "$data/plots/plots.shp" "$merged" "$out/peer.xlsx" 20 \
  >"$out/peer.log" 2>"$out/peer.err"

read -r ours_s ours_kb <"$out/ours.time"
read -r peer_s peer_kb <"$out/peer.time"
echo "trakvis-cli analyze: ${ours_s} s, peak memory $((ours_kb / 1024)) MB; $(tail -1 "$out/ours.log")"
echo "geopandas peer:      ${peer_s} s, peak memory $((peer_kb / 1024)) MB; $(tail -1 "$out/peer.log")"
/usr/bin/python3 - "$out" "$ours_s" "$peer_s" <<'PY'
import sys, openpyxl
out, ours, peer = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
mine = {int(l) for l in open(out + "/ours_uncovered.txt") if l.strip()}
ws = openpyxl.load_workbook(out + "/peer.xlsx", read_only=True)["Niepokryte"]
theirs = {int(r[0]) + 1 for r in ws.iter_rows(min_row=2, values_only=True) if r and r[0] is not None}
print("ratio (geopandas time / ours): %.1fx" % (peer / ours))
print("same uncovered plots: %s (ours %d, geopandas %d, only ours %d, only geopandas %d)"
      % ("yes" if mine == theirs else "NO", len(mine), len(theirs), len(mine - theirs), len(theirs - mine)))
PY
