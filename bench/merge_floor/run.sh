#!/bin/bash
# The default merge against its floor: `trakvis-cli merge` (default options)
# beside merge_floor, a plain parallel pass over the same dumps (read, XML
# parse with pugixml, coordinates, PROJ conversion to PL-1992, one thread per
# core, nothing written), taken in turns in one run; medians of three, the
# ratio (target within 2x) and the merge's user and system time, then the same
# output written again by a plain copy with one sync (the disk's share) and
# by write_floor from memory as the merge writes it (the kernel's share of
# the merge's system time); then merge_parts: the floor's parse beside our GPX reader and the floor's PROJ
# calls beside our conversion, on the same dumps and threads.
# Usage: bench/merge_floor/run.sh [BUILD_DIR]   (env: see bench/lib.sh;
# BENCH_SCALE=10 or BENCH_DATA=DIR for the district-sized set)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
bench_init "$@"
bench_need /usr/bin/time bc
floor=$BENCH_BUILD/bench/merge_floor
parts=$BENCH_BUILD/bench/merge_parts
wfloor=$BENCH_BUILD/bench/write_floor
[ -x "$floor" ] || bench_fail "no $floor: build first"
[ -x "$parts" ] || bench_fail "no $parts: build first"
[ -x "$wfloor" ] || bench_fail "no $wfloor: build first"

data=$(bench_dataset)
src=$data/05_Z_GPSa
rm -rf "$src"/___Trans_*
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -rf "$src"/___Trans_*' EXIT
threads=$(nproc)

floors=() merges=()
for i in 1 2 3; do
  "$floor" "$src" "$threads" >"$work/floor.txt"
  floors+=("$(sed -n 's/^seconds=//p' "$work/floor.txt")")
  /usr/bin/time -v -o "$work/time$i.txt" "$BENCH_CLI" merge "$src" >"$work/out.txt" 2>"$work/err.txt"
  merges+=("$(bench_wall_seconds "$work/time$i.txt")")
  [ "$i" = 3 ] || rm -rf "$src"/___Trans_*
done
# the disk's part: the same files written again by a plain copy (from the page
# cache) with one sync, as the merge syncs once
out=$(ls -d "$src"/___Trans_* | head -1)
writes=()
for i in 1 2 3; do
  t0=$(date +%s.%N)
  cp -r "$out" "$work/copy" && sync -f "$work/copy"
  writes+=("$(printf "%.3f" "$(echo "$(date +%s.%N) - $t0" | bc -l)")")
  rm -rf "$work/copy"
done
outfiles=$(find "$out" -type f | wc -l)
outmb=$(du -sm "$out" | cut -f1)
# the kernel's part of writing them alone, from memory, as the merge writes them
"$wfloor" "$out" "$work" "$threads" >"$work/write.txt"
rm -rf "$src"/___Trans_*
f=$(bench_median "${floors[@]}")
m=$(bench_median "${merges[@]}")
cpu=$(awk -F': ' '/User time/ {u = $2} /System time/ {s = $2} END {printf "user %.2f s, system %.2f s (%.0f %% in the kernel)", u, s, 100 * s / (u + s)}' "$work/time2.txt")
echo "data set: $(sed -n 's/^files=//p' "$work/floor.txt") dumps, $(sed -n 's/^mb=//p' "$work/floor.txt") MB, $(sed -n 's/^points=//p' "$work/floor.txt") points, $threads threads; load $(cut -d' ' -f1 /proc/loadavg)"
printf 'floor (read, parse, convert): %.3f s (median of %s)\n' "$f" "${floors[*]}"
printf 'trakvis-cli merge:            %.3f s (median of %s); %s\n' "$m" "${merges[*]}" "$cpu"
printf 'ratio merge / floor: %.2fx (target within 2x)\n' "$(echo "$m / $f" | bc -l)"
w=$(bench_median "${writes[@]}")
printf 'writing the output alone (%s files, %s MB; cp -r + one sync): %.3f s (median of %s)\n' \
  "$outfiles" "$outmb" "$w" "${writes[*]}"
printf 'ratio merge / (floor + writing): %.2fx\n' "$(echo "$m / ($f + $w)" | bc -l)"
wv() { sed -n "s/^$1=//p" "$work/write.txt"; }
msys=$(awk -F': ' '/System time/ {print $2}' "$work/time2.txt")
printf 'the kernel writing the same files alone (from memory, %s threads, one creation at a time, one write each, medians of three):\n' "$threads"
printf '  with the write-out started per file, as the merge: system %s s (wall %s s); without: system %s s (wall %s s)\n' \
  "$(wv writeout_system)" "$(wv writeout_wall)" "$(wv plain_system)" "$(wv plain_wall)"
printf '  the merge'"'"'s system time %s s: %.0f %% of it is what writing its output alone costs the kernel\n' \
  "$msys" "$(echo "100 * $(wv writeout_system) / $msys" | bc -l)"

"$parts" "$src" "$threads" >"$work/parts.txt"
v() { sed -n "s/^$1=//p" "$work/parts.txt"; }
echo "parts, medians of three, load $(cut -d' ' -f1 /proc/loadavg):"
printf '  parse: pugixml + coordinates %s s, our reader into the layer %s s: %sx (target about 1.2x)\n' \
  "$(v parse_pugixml)" "$(v parse_ours)" "$(v parse_ratio)"
printf '  PROJ:  as the floor calls it %s s, as the merge calls it %s s: %sx (target about 1.1x)\n' \
  "$(v proj_floor)" "$(v proj_ours)" "$(v proj_ratio)"
