#!/usr/bin/env bash
# CI: builds the fuzz targets with Clang and runs each for 60 seconds from
# its corpus; fails on any finding (crash, sanitizer report, failed check,
# an input slower than 1 second, lack of memory).
#
#   scripts/fuzz-ci.sh            SECONDS (default 60) and JOBS (default 4)
#                                 may be set in the environment
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${SECONDS_PER_TARGET:-60}
export JOBS=${JOBS:-4}
export BUILD=${BUILD:-build-fuzz-ci}

status=0
for target in check round_trip varn parallel; do
  echo "fuzz: $target for $seconds s on $JOBS workers"
  log="$BUILD/fuzz-$target.log"
  mkdir -p "$BUILD"
  if bash scripts/fuzz.sh "$target" "$seconds" >"$log" 2>&1; then
    grep -E '^#[0-9]+: cov:|stat::number_of_executed_units' "$log" | tail -2 || true
  else
    status=1
    echo "fuzz: $target found a fault; the input is in $BUILD/findings/$target/" >&2
    tail -40 "$log" >&2
  fi
done
exit $status
