#!/bin/bash
# The buffer polygons of "_Bufor_Temp" for the merged day-long lines: the
# run's way (simplified, buffered in pieces, the pieces joined) timed piece by
# piece and join, against a variant and against the plain GEOS buffer of the
# whole line, and how far apart the polygons are (see map_buffer.cpp).
# Usage: bench/map_buffer/run.sh [BUILD_DIR] [map_buffer options: --lines N
#        --tolerance T --piece N ...]   (data: see bench/lib.sh;
#        MAP_BUFFER_LAYERS=DIR takes merged layers as they are)
set -euo pipefail
. "$(dirname "$0")/../lib.sh"
build=
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
bench_init $build
tool=$BENCH_BUILD/bench/map_buffer
[ -x "$tool" ] || bench_fail "no $tool: build first"
layers=${MAP_BUFFER_LAYERS:-}
if [ -z "$layers" ]; then
  data=$(bench_dataset)
  src=$data/05_Z_GPSa
  work=$(mktemp -d)
  trap 'rm -rf "$work" "$src"/___Trans_*' EXIT
  layers=$(bench_merge_default "$src" "$work")
fi
echo "layers: $layers; load: $(uptime | sed 's/.*load average: //')"
"$tool" "$layers" "$@"
