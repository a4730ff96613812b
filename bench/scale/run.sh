#!/bin/bash
# Growth: the default merge and the batch analysis at two sizes of the same
# crew's season, S and M4 (M10 with BENCH_SCALE=10), and the exponent k of
# time ~ n^k between them (n: track points), with peak memory per point.
# Usage: bench/scale/run.sh [BUILD_DIR]   (work files under $BENCH_DIR,
# default /tmp/trakvis-bench-scale; data: see bench/lib.sh)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
bench_need /usr/bin/time python3
cli=$BENCH_CLI
work=${BENCH_DIR:-${TMPDIR:-/tmp}/trakvis-bench-scale}
mkdir -p "$work"
big=${BENCH_SCALE:-4}
[ "$big" = 1 ] && big=4

# run NAME SET: merge and analyse the data set SET, leaving "points merge_s
# merge_kb analysis_s analysis_kb" in $work/NAME.figures
run() {
  local name=$1 data=$2 src=$2/05_Z_GPSa
  rm -rf "$src"/___Trans_*
  /usr/bin/time -f "%e %M" -o "$work/$name.merge.time" "$cli" merge "$src" --with-sp \
    >"$work/$name.merge.log" 2>"$work/$name.merge.err" || { tail -n 3 "$work/$name.merge.err" >&2; exit 1; }
  local out
  out=$(tail -n 1 "$work/$name.merge.log")
  local gps=()
  for f in "$out"/*/*_pkt.shp "$out"/*/*_lin.shp "$out"/*_pkt.shp "$out"/*_lin.shp; do
    [ -f "$f" ] && gps+=(--gps "$f")
  done
  [ ${#gps[@]} -gt 0 ] || bench_fail "the merge of $name wrote no layers"
  rm -f "$work/$name.xlsx"
  /usr/bin/time -f "%e %M" -o "$work/$name.analysis.time" "$cli" analyze --controlled "$data/plots/plots.shp" \
    "${gps[@]}" --buffer 20 --report "$work/$name.xlsx" --uncovered-list "$work/$name.uncovered.txt" \
    >"$work/$name.analysis.log" 2>"$work/$name.analysis.err" ||
    { tail -n 3 "$work/$name.analysis.err" >&2; exit 1; }
  rm -rf "$src"/___Trans_*
  local points
  points=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["track_points"])' "$data/manifest.json")
  echo "$points $(cat "$work/$name.merge.time") $(cat "$work/$name.analysis.time")" >"$work/$name.figures"
}

small=$(BENCH_SCALE=1 bench_dataset S)
large=$(BENCH_SCALE=$big bench_dataset S)
run S "$small"
run "M$big" "$large"
python3 - "$work/S.figures" "$work/M$big.figures" "M$big" <<'PY'
import math, sys
s = [float(v) for v in open(sys.argv[1]).read().split()]
m = [float(v) for v in open(sys.argv[2]).read().split()]
name = sys.argv[3]
n1, n2 = s[0], m[0]
for label, t, kb in (("merge, default options", 1, 2), ("analysis, batch", 3, 4)):
    k = math.log(m[t] / s[t]) / math.log(n2 / n1)
    print("%s: S %.0f points %.2f s %.0f MB (%.0f B/point); %s %.0f points %.2f s %.0f MB (%.0f B/point); "
          "time ~ n^%.2f (target k <= 1.05)"
          % (label, n1, s[t], s[kb] / 1024, s[kb] * 1024 / n1, name, n2, m[t], m[kb] / 1024,
             m[kb] * 1024 / n2, k))
PY
