#!/bin/bash
# The attribute table on the S data set's merged point layer (about 430,000
# points, performers and dates together): opening and scrolling end to end
# in the program's panel against a grid of copied texts, in one run.
# Usage: bench/attribute_table/run.sh [BUILD_DIR]   (env: see bench/lib.sh;
# TABLE_PEER_ROWS caps the rows of the copied grid, 0 leaves it out; TABLE_PNG
# saves a picture of the opened table)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
bench=$BENCH_BUILD/bench/attribute_table
[ -x "$bench" ] || bench_fail "no $bench: build first"

data=$(bench_dataset)
src=$data/05_Z_GPSa
rm -rf "$src"/___Trans_*
trap 'rm -rf "$src"/___Trans_*' EXIT
"$BENCH_CLI" merge "$src" --performers together --dates together >"$data/merge-out.txt" 2>/dev/null
outdir=$(tail -n 1 "$data/merge-out.txt")
pts=$(ls -S "$outdir"/*pkt.shp | head -n 1)
QT_QPA_PLATFORM=offscreen "$bench" "$pts" "${TABLE_PEER_ROWS:-1000000000}"
