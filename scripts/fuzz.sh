#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, on all cores, from its seed corpus.
#
#   scripts/fuzz.sh TARGET [SECONDS]     TARGET: check, round_trip, varn or parallel
#
# SECONDS defaults to 600. JOBS sets the number of worker processes (default:
# every core), BUILD the build folder (default build-fuzz). New inputs go to
# BUILD/corpus/TARGET; a finding is written to BUILD/findings/TARGET/ and
# ends the run with a non-zero code. Extra libFuzzer flags may follow in
# FUZZ_FLAGS. docs/testing.md tells what each target checks.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/fuzz.sh check|round_trip|varn|parallel [SECONDS]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
target=$1
seconds=${2:-600}
case "$target" in check|round_trip|varn|parallel) ;; *) usage ;; esac
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

build=${BUILD:-build-fuzz}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
build_jobs=$(( jobs < 4 ? jobs : 4 ))

# Clang and its libFuzzer runtime, when they are missing.
if ! command -v clang++ >/dev/null 2>&1 || ! dpkg -s libclang-rt-14-dev >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y -q --no-install-recommends clang libclang-rt-14-dev
fi
bash scripts/install-deps.sh

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVB_FUZZ=ON -DVB_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" -j "$build_jobs" --target "fuzz_$target" >/dev/null

corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"

# Books of a few blocks for round_trip, and more blocks than the coder pool
# holds for parallel; the other targets find their faults in shorter inputs,
# and run faster on them.
case "$target" in
  round_trip) max_len=24496 ;;
  parallel) max_len=48992 ;;
  check) max_len=16384 ;;
  varn) max_len=8192 ;;
esac

# A slow input is a finding like a crash: time-outs and lack of memory end
# the run in fork mode too.
# shellcheck disable=SC2086
exec "$build/fuzz/fuzz_$target" -fork="$jobs" -ignore_timeouts=0 -ignore_ooms=0 -ignore_crashes=0 \
  -timeout=1 -max_len="$max_len" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$findings/" ${FUZZ_FLAGS:-} "$corpus" "fuzz/corpus/$target"
