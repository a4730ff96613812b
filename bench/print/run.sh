#!/bin/bash
# Printing benchmark on the S data set merged by trakvis-cli (one point and
# one line layer) with its plots: `trakvis-cli print` composing the page into
# an A4 PDF at 600 dpi (median of five runs, peak memory, PDF size) of the
# plots, lines and points at their full extent (a stray line vertex far off
# makes that about 1:1 150 000) and of the plots and points (the work area
# filling the page, every plot and point drawn); then the print preview
# window's refresh after "Aktualizuj" offscreen over all three layers at the
# work area: the time to the new page and how long the window is held up
# (target: at most about 200 ms). There is no peer: the figures are absolute.
# Usage: bench/print/run.sh [BUILD_DIR]   (env: see bench/lib.sh; PRINT_PNG to
# save the page as PNG, PRINT_PREVIEW_PNG the preview window)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
bench_need /usr/bin/time
cli=$BENCH_CLI
preview=$BENCH_BUILD/bench/print_preview
[ -x "$preview" ] || bench_fail "no $preview: build first"

data=$(bench_dataset)
src=$data/05_Z_GPSa
rm -rf "$src"/___Trans_*
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -rf "$src"/___Trans_*' EXIT
"$cli" merge "$src" --performers together --dates together --with-sp >"$work/merge-out.txt" 2>/dev/null
outdir=$(tail -n 1 "$work/merge-out.txt")
pts=$(ls "$outdir"/*.shp | grep -i pkt | head -n 1)
lines=$(ls "$outdir"/*.shp | grep -vi pkt | head -n 1)
plots=$data/plots/plots.shp
echo "layers: plots.shp, $(basename "$lines"), $(basename "$pts")"

# print_page NAME LAYER...: five runs into $work/NAME.pdf, one line of figures
print_page() {
  local name=$1 times=() i
  shift
  for i in 1 2 3 4 5; do
    /usr/bin/time -v -o "$work/time$i.txt" "$cli" print "$@" --out "$work/$name.pdf" --date 2026-01-01 \
      >"$work/out.txt" 2>"$work/err.txt"
    times+=("$(bench_wall_seconds "$work/time$i.txt")")
  done
  local rss kb
  rss=$(cat "$work"/time?.txt | awk -F': ' '/Maximum resident set size/ {if ($2 > m) m = $2} END {printf "%.1f", m/1024}')
  kb=$(($(stat -c %s "$work/$name.pdf") / 1024))
  echo "trakvis-cli print $name, A4 PDF at 600 dpi: median $(bench_median "${times[@]}") s" \
    "(runs: ${times[*]}), peak memory $rss MB, PDF $kb KB, $(tail -n 1 "$work/out.txt")"
}
print_page "plots+lines+points" "$plots" "$lines" "$pts"
print_page "plots+points" "$plots" "$pts"
if [ -n "${PRINT_PNG:-}" ] && command -v pdftoppm >/dev/null; then
  pdftoppm -r 100 -png -singlefile "$work/plots+points.pdf" "${PRINT_PNG%.png}"
fi

QT_QPA_PLATFORM=offscreen "$preview" "$plots" "$lines" "$pts" --runs 7 ${PRINT_PREVIEW_PNG:+--png "$PRINT_PREVIEW_PNG"}
