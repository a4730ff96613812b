#!/bin/bash
# The analysis from its dialog (offscreen, a map viewer showing the layers)
# against `trakvis-cli analyze` on the same merged S data set, in one run:
# the dialog's time from the click to the end of the run, the longest waits of
# the window's events and of the gauges, the map's redraw after the run, and the ratios to the batch run with
# and without the buffer layer (the dialog always fills "_Bufor_Temp"; the
# batch run does so only with --keep-layers). Medians of three runs.
# Usage: bench/analysis_dialog/run.sh [BUILD_DIR]   (data: see bench/lib.sh)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
bench_need /usr/bin/time bc
dialog=$BENCH_BUILD/bench/analysis_dialog
[ -x "$dialog" ] || bench_fail "no $dialog: build first"
data=$(bench_dataset)
src=$data/05_Z_GPSa
work=$(mktemp -d)
trap 'rm -rf "$work" "$src"/___Trans_*' EXIT
merged=$(bench_merge_default "$src" "$work")
layers=("$merged"/*_pkt.shp "$merged"/*_lin.shp)
gps=()
for f in "${layers[@]}"; do gps+=(--gps "$f"); done
echo "data set: $data, ${#layers[@]} GPS layers, $(nproc) cores"

batch() { # extra options...
  /usr/bin/time -v -o "$work/t.txt" "$BENCH_CLI" analyze --controlled "$data/plots/plots.shp" "${gps[@]}" \
    --buffer 20 --report "$work/batch.xlsx" "$@" >/dev/null 2>"$work/batch.err" ||
    bench_fail "trakvis-cli analyze failed: $(tr '\r' '\n' <"$work/batch.err" | tail -n 1)"
  bench_wall_seconds "$work/t.txt"
}
plain=() keep=() dlg=() waits=() still=() redraws=()
for i in 1 2 3; do
  plain+=("$(batch)")
  rm -rf "$work/keep" && mkdir -p "$work/keep"
  keep+=("$(batch --keep-layers "$work/keep")")
  "$dialog" "$data/plots/plots.shp" "${layers[@]}" --buffer 20 --report "$work/dialog.xlsx" \
    >"$work/dialog$i.txt" 2>/dev/null || bench_fail "the dialog run failed: $(tail -n 1 "$work/dialog$i.txt")"
  dlg+=("$(sed -n 's/^dialog run: \([0-9.]*\) s.*/\1/p' "$work/dialog$i.txt")")
  waits+=("$(sed -n 's/^longest wait of the window.s events: \([0-9]*\) ms.*/\1/p' "$work/dialog$i.txt")")
  still+=("$(sed -n 's/.*longest time between gauge moves: \([0-9]*\) ms.*/\1/p' "$work/dialog$i.txt")")
  redraws+=("$(sed -n 's/^map redraw after the run: \([0-9]*\) ms.*/\1/p' "$work/dialog$i.txt")")
done
p=$(bench_median "${plain[@]}") k=$(bench_median "${keep[@]}") d=$(bench_median "${dlg[@]}")
printf 'trakvis-cli analyze:               %.2f s (median of %s)\n' "$p" "${plain[*]}"
printf 'trakvis-cli analyze --keep-layers: %.2f s (median of %s)\n' "$k" "${keep[*]}"
printf 'dialog, click to end:              %.2f s (median of %s)\n' "$d" "${dlg[*]}"
printf 'ratio dialog / batch: %.2f; dialog / batch with the buffer layer: %.2f\n' \
  "$(echo "$d / $p" | bc -l)" "$(echo "$d / $k" | bc -l)"
echo "longest wait of the window's events (ms): ${waits[*]}; longest time the gauges stood still (ms): ${still[*]}"
echo "map redraw after the run (ms): ${redraws[*]}"
sed -n 's/^/last dialog run: /p' "$work/dialog3.txt" | tail -n 3
