# Sourced by every benchmark script: where the build, the peers and the data
# are. In a script under bench/NAME/:
#   . "$(dirname "$0")/../lib.sh"
#   bench_init "$@"                  # BENCH_BUILD, BENCH_CLI, BENCH_PEERS, ...
#   data=$(bench_dataset)            # the S set (times BENCH_SCALE), made once
#   bench_need ogr2ogr bc            # exit 2 naming what is missing
# Environment: BENCH_DATA (use this data set as it is), BENCH_SCALE (multiply
# the days of the generated set: 4 gives M4, 10 gives M10), BENCH_DATA_ROOT
# (where generated sets are kept, default ${TMPDIR:-/tmp}/trakvis-bench-data).

BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]:-$0}")/.." && pwd)
BENCH_PEERS=$BENCH_ROOT/bench/peers
BENCH_GEN=$BENCH_ROOT/bench/gen_dataset.py

bench_fail() {
  echo "$(basename "$0"): $*" >&2
  exit 2
}

# bench_init [BUILD_DIR]: the build directory (default BUILD_DIR/build of the
# repository) and the programs in it.
bench_init() {
  local b=${1:-$BENCH_ROOT/build}
  [ -d "$b" ] || bench_fail "no build directory $b: run 'make build' first"
  BENCH_BUILD=$(cd "$b" && pwd)
  BENCH_CLI=$BENCH_BUILD/trakvis-cli
  [ -x "$BENCH_CLI" ] || bench_fail "no $BENCH_CLI: build first"
  export BENCH_ROOT BENCH_BUILD BENCH_CLI BENCH_PEERS
}

# bench_need TOOL...: every tool is on PATH (make bench installs them).
bench_need() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 || bench_fail "$t is missing (./scripts/install-deps --bench)"
  done
}

# bench_dataset [PRESET [GENERATOR OPTIONS...]]: prints the directory of a
# data set (05_Z_GPSa/, plots/plots.shp, manifest.json), generating it when
# it is missing or was made with other options or another generator.
bench_dataset() {
  if [ -n "${BENCH_DATA:-}" ]; then
    [ -d "$BENCH_DATA/05_Z_GPSa" ] || bench_fail "BENCH_DATA=$BENCH_DATA has no 05_Z_GPSa"
    echo "$BENCH_DATA"
    return
  fi
  local preset=${1:-S}
  [ $# -gt 0 ] && shift
  local scale=${BENCH_SCALE:-1}
  local root=${BENCH_DATA_ROOT:-${TMPDIR:-/tmp}/trakvis-bench-data}
  local dir=$root/$preset-x$scale
  [ $# -gt 0 ] && dir=$dir-$(echo "$*" | tr -c 'A-Za-z0-9.=\n-' '_')
  local stamp
  stamp="$(sha1sum <"$BENCH_GEN" | cut -c1-16) --preset $preset --scale $scale $*"
  if [ "$(cat "$dir/.made-by" 2>/dev/null)" != "$stamp" ]; then
    echo "generating data set $preset x$scale${*:+ $*} in $dir ..." >&2
    mkdir -p "$root"
    rm -rf "$dir" "$dir.tmp"
    python3 "$BENCH_GEN" "$dir.tmp" --preset "$preset" --scale "$scale" "$@" >&2 ||
      bench_fail "the data generator failed"
    echo "$stamp" >"$dir.tmp/.made-by"
    mv "$dir.tmp" "$dir"
  fi
  echo "$dir"
}

# bench_merge_default SRC WORK: merges the dumps of SRC with the default
# options (log in WORK/merge.log) and prints the output directory; the caller
# removes SRC/___Trans_* when it ends.
bench_merge_default() {
  rm -rf "$1"/___Trans_*
  "$BENCH_CLI" merge "$1" >"$2/merge.log" 2>&1 || true
  local out
  out=$(ls -d "$1"/___Trans_* 2>/dev/null | tail -n 1)
  [ -n "$out" ] && ls "$out"/*_pkt.shp >/dev/null 2>&1 || bench_fail "trakvis-cli merge gave no layers (see $2/merge.log)"
  echo "$out"
}

# bench_median NUMBER...: the median (the lower middle one of an even count).
bench_median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

# bench_wall_seconds FILE: the wall time from a `/usr/bin/time -v` report.
bench_wall_seconds() {
  awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, a, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + a[i]; print s}' "$1"
}
