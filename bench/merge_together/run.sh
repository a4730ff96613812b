#!/bin/bash
# One merged group against the default split: `trakvis-cli merge --performers
# together --dates together` beside `trakvis-cli merge` (default options) on
# the same dumps, taken in turns in one run; medians of three, the ratio
# (target within 1.5x) and both peak memories. Meant for M10 (BENCH_SCALE=10
# or BENCH_DATA=DIR).
# Usage: bench/merge_together/run.sh [BUILD_DIR]   (env: see bench/lib.sh)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
bench_need /usr/bin/time bc

data=$(bench_dataset)
src=$data/05_Z_GPSa
rm -rf "$src"/___Trans_*
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -rf "$src"/___Trans_*' EXIT

peak_mb() { awk -F': ' '/Maximum resident/ {printf "%.0f", $2 / 1024}' "$1"; }
defaults=() together=() defMem=() togMem=()
for i in 1 2 3; do
  /usr/bin/time -v -o "$work/d$i.txt" "$BENCH_CLI" merge "$src" >/dev/null 2>"$work/err.txt" ||
    bench_fail "merge failed: $(tail -3 "$work/err.txt")"
  defaults+=("$(bench_wall_seconds "$work/d$i.txt")")
  defMem+=("$(peak_mb "$work/d$i.txt")")
  rm -rf "$src"/___Trans_*
  /usr/bin/time -v -o "$work/t$i.txt" "$BENCH_CLI" merge "$src" --performers together --dates together \
    >/dev/null 2>"$work/err.txt" || bench_fail "merge failed: $(tail -3 "$work/err.txt")"
  together+=("$(bench_wall_seconds "$work/t$i.txt")")
  togMem+=("$(peak_mb "$work/t$i.txt")")
  rm -rf "$src"/___Trans_*
done
d=$(bench_median "${defaults[@]}")
t=$(bench_median "${together[@]}")
echo "data set: $src; load $(cut -d' ' -f1 /proc/loadavg)"
printf 'merge, default options:           %.3f s (median of %s), peak %s MB\n' "$d" "${defaults[*]}" "$(bench_median "${defMem[@]}")"
printf 'merge, performers and dates together: %.3f s (median of %s), peak %s MB\n' "$t" "${together[*]}" "$(bench_median "${togMem[@]}")"
printf 'ratio together / default: %.2fx (target within 1.5x)\n' "$(echo "$t / $d" | bc -l)"
