#!/bin/bash
# The merge from its dialog (offscreen) on the S data set, with the window
# program's allocator setting (freed memory kept in the process) and without
# it, alternating in one run: medians of three each, the ratio and the peak
# memories.
# Usage: bench/merge_dialog/run.sh [BUILD_DIR]   (data: see bench/lib.sh)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
bench_need /usr/bin/time bc
dialog=$BENCH_BUILD/bench/merge_dialog
[ -x "$dialog" ] || bench_fail "no $dialog: build first"
data=$(bench_dataset)
src=$data/05_Z_GPSa
work=$(mktemp -d)
rm -rf "$src"/___Trans_*
trap 'rm -rf "$work" "$src"/___Trans_*' EXIT
echo "data set: $(find "$src" -name '*.gpx' | wc -l) dumps, $(nproc) cores, load: $(cut -d' ' -f1-3 /proc/loadavg)"

run() { # label options...
  local label=$1
  shift
  /usr/bin/time -v -o "$work/t.txt" "$dialog" "$src" "$@" >"$work/out.txt" 2>"$work/err.txt" ||
    bench_fail "the dialog merge failed: $(tail -n 2 "$work/out.txt" "$work/err.txt")"
  rm -rf "$src"/___Trans_*
  sed -n 's/^dialog merge: \([0-9.]*\) s.*/\1/p' "$work/out.txt" >>"$work/$label.s"
  awk -F': ' '/Maximum resident set size/ {printf "%.0f\n", $2 / 1024}' "$work/t.txt" >>"$work/$label.mb"
}
for i in 1 2 3; do
  run kept --keep-freed
  run plain
done
kept=$(bench_median $(cat "$work/kept.s")) plain=$(bench_median $(cat "$work/plain.s"))
printf 'dialog merge, freed memory kept:    %.2f s (median of %s), peak %s MB\n' "$kept" \
  "$(tr '\n' ' ' <"$work/kept.s")" "$(sort -n "$work/kept.mb" | tail -n 1)"
printf 'dialog merge, C library defaults:   %.2f s (median of %s), peak %s MB\n' "$plain" \
  "$(tr '\n' ' ' <"$work/plain.s")" "$(sort -n "$work/plain.mb" | tail -n 1)"
printf 'ratio (defaults / kept): %.2fx\n' "$(echo "$plain / $kept" | bc -l)"
