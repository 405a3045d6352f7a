#!/usr/bin/env bash
# compare-speed.sh - the speed of corvane, vbkcheck and varn as ratios
# against well-known tools run side by side on the same input: corvane
# against `gzip -6`, vbkcheck against `gzip -dc`, varn against `wc -l`, and
# corvane on the hardest books against itself on mixed text. Each ratio is
# the median of one program's times over the median of the other's, from
# paired runs taken in turns, so that a busy machine slows both sides alike.
#
#   scripts/compare-speed.sh            # after `make build`
#   BUILD=build RUNS=11 CORES=2,3 scripts/compare-speed.sh
#
# BUILD is the build folder (with bench/make_book), RUNS the pairs per row,
# CORES the cores corvane's pool is held to (two by default), ONE_CORE the
# one core that every program running alone is held to (the first of CORES
# by default): both sides of a pair of one-thread runs then share a core,
# whose speed may differ from its neighbours' on a shared host.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD:-build}
runs=${RUNS:-11}
cores=${CORES:-0,1}
one_core=${ONE_CORE:-${cores%%[,-]*}}
corvane=$root/$build/packer/corvane
vbkcheck=$root/$build/packer/vbkcheck
varn=$root/$build/indexer/varn
make_book=$root/$build/bench/make_book
for program in "$corvane" "$vbkcheck" "$varn" "$make_book"; do
  [[ -x $program ]] || { echo "compare-speed: $program is missing (make build BUILD=$build)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
pin=(taskset -c "$cores")
one=(taskset -c "$one_core")

# Seconds taken by one run of "$@", to the nanosecond.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 </dev/null || true
  end=$(date +%s%N)
  echo $(((end - start)))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# pair NAME-A NAME-B: runs the shell functions run_a and run_b in turns and
# prints "median_a median_b" in seconds.
pair() {
  local i a=() b=()
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      a+=("$(seconds run_a)"); b+=("$(seconds run_b)")
    else
      b+=("$(seconds run_b)"); a+=("$(seconds run_a)")
    fi
  done
  local ma mb
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  awk -v a="$ma" -v b="$mb" 'BEGIN { printf "%.4f %.4f\n", a / 1e9, b / 1e9 }'
}

rows=()
row() {  # row WHAT AGAINST TARGET: pairs run_a with run_b and keeps a table row
  local times
  times=$(pair)
  rows+=("$(awk -v w="$1" -v o="$2" -v t="$3" -v times="$times" 'BEGIN {
    split(times, m, " ");
    printf "| %-44s | %-28s | %8.4f | %8.4f | %6.3f | %-6s |", w, o, m[1], m[2], m[1] / m[2], t }')")
  echo "${rows[-1]}" >&2
}

# Packs BOOK into OUT, with the pool or with one thread; corvane asks before
# replacing, so OUT goes first.
pack() { rm -f "$2"; "${pin[@]}" "$corvane" "$1" "$2"; }
pack_one() { rm -f "$2"; CORVANE_THREADS=1 "${one[@]}" "$corvane" "$1" "$2"; }

shapes=(mixed ab colliding two-letters four-letters fibonacci sprinkle5 sprinkle6 sprinkle16 sprinkle20
  sprinkle10_abc sprinkle10_abcd scatter4 scatter5 scatter8 scatter4_abc scatter5_abc m1000_ab m300_ab
  periodic-runs)
for shape in "${shapes[@]}"; do
  "$make_book" "$shape" >"$shape.vbk"
done
gzip -6 -c mixed.vbk >mixed.gz
pack_one mixed.vbk MIXED.PKD </dev/null >/dev/null 2>&1

run_a() { pack_one mixed.vbk A.PKD; }
run_b() { "${one[@]}" gzip -6 -c mixed.vbk >/dev/null; }
row "corvane, mixed text, 1 thread" "gzip -6" "0.35"
run_a() { pack mixed.vbk A.PKD; }
row "corvane, mixed text, pool" "gzip -6" "0.35"

for shape in "${shapes[@]:1}"; do
  run_a() { pack_one "$shape.vbk" A.PKD; }
  run_b() { pack_one mixed.vbk B.PKD; }
  row "corvane, $shape, 1 thread" "corvane, mixed, 1 thread" "1.5"
  run_a() { pack "$shape.vbk" A.PKD; }
  row "corvane, $shape, pool" "corvane, mixed, 1 thread" "1.0"
done

run_a() { "${one[@]}" "$vbkcheck" MIXED.PKD mixed.vbk; }
run_b() { "${one[@]}" gzip -dc mixed.gz >/dev/null; }
row "vbkcheck, mixed text" "gzip -dc" "1.0"

# A book of about 100 MB: a label every ~200 lines, a keyword line every ~40.
awk 'BEGIN {
  srand(7);
  split("garden onions peas compost seeds winter spring tomatoes beans marrows", k, " ");
  size = 0; line = 0;
  while (size < 100 * 1024 * 1024) {
    if (line % 200 == 0) s = ":page" line;
    else if (line % 40 == 0) s = "!" k[1 + int(rand() * 10)] " " k[1 + int(rand() * 10)] "!";
    else s = substr("Water in the evening, not at noon. Pick the peas young and often; the more you pick, the more the plants give.", 1, 40 + int(rand() * 60));
    printf "%s\r\n", s; size += length(s) + 2; line++;
  }
}' >LARGE.VBK
run_a() { rm -f LARGE.VRN; printf 'W' | "${one[@]}" "$varn" LARGE.VBK; }
run_b() { "${one[@]}" wc -l LARGE.VBK; }
row "varn, 100 MB book" "wc -l" "5.0"

echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $runs paired runs per row, cores $cores (one thread: core $one_core), $(nproc) on the machine"
echo
echo "| program and input                            | against                      | median s | other s  | ratio  | target |"
echo "|----------------------------------------------|------------------------------|----------|----------|--------|--------|"
printf '%s\n' "${rows[@]}"
