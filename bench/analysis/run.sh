#!/bin/bash
# Coverage analysis benchmark: `trakvis-cli analyze` against the geopandas
# script of the peers on the same merged S data set, in one run.
# Usage: bench/analysis/run.sh [BUILD_DIR]   (work files under $BENCH_DIR,
# default /tmp/trakvis-bench-analysis; data: see bench/lib.sh)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
bench_need /usr/bin/python3 /usr/bin/time
here=$BENCH_ROOT/bench/analysis
cli=$BENCH_CLI
work=${BENCH_DIR:-${TMPDIR:-/tmp}/trakvis-bench-analysis}
mkdir -p "$work"
data=$(bench_dataset)

# merged layers: our merge (made afresh: other benchmarks merge the same
# dumps), else ogr2ogr (said below)
src=$data/05_Z_GPSa
rm -rf "$src"/___Trans_*
trap 'rm -rf "$src"/___Trans_*' EXIT
merged=""
if "$cli" merge "$src" >"$work/merge.log" 2>&1; then :; fi
for d in "$src"/___Trans_*; do
  [ -d "$d" ] && ls "$d"/*_pkt.shp >/dev/null 2>&1 && merged=$d
done
if [ -n "$merged" ]; then
  how="trakvis-cli merge"
else
  rm -rf "$data"/05_Z_GPSa/___Trans_*
  merged="$work/merged_ogr2ogr"
  rm -rf "$merged"; "$here/merged_fallback.sh" "$data/05_Z_GPSa" "$merged"
  how="ogr2ogr (trakvis-cli merge gave no layers, see $work/merge.log)"
fi
echo "merged layers: $merged (made by $how)"

gps=()
for f in "$merged"/*_pkt.shp "$merged"/*_lin.shp; do gps+=(--gps "$f"); done
out="$work/out"
rm -rf "$out"; mkdir -p "$out"

if ! /usr/bin/time -f "%e %M" -o "$out/ours.time" \
  "$cli" analyze --controlled "$data/plots/plots.shp" "${gps[@]}" --buffer 20 \
  --report "$out/ours.xlsx" --uncovered-list "$out/ours_uncovered.txt" >"$out/ours.log" 2>"$out/ours.err"; then
  echo "trakvis-cli analyze failed:" >&2; tr '\r' '\n' <"$out/ours.err" | tail -n 5 >&2; exit 1
fi
if ! /usr/bin/time -f "%e %M" -o "$out/peer.time" \
  /usr/bin/python3 "$BENCH_PEERS/analysis_geopandas.py" "$data/plots/plots.shp" "$merged" "$out/peer.xlsx" 20 \
  >"$out/peer.log" 2>"$out/peer.err"; then
  echo "the geopandas peer failed:" >&2; tail -n 5 "$out/peer.err" >&2; exit 1
fi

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
