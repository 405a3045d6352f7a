#!/usr/bin/env bash
# Fails when the static libraries of packer/, compress/, indexer/ and
# indexsupport/ in BUILD (default build/) define writable data at namespace
# or file scope: nm's B, b, D and d symbols (zero-filled and initialised
# data, global or local). Run state belongs in one object per program, not in
# globals; constants (R, r) are fine.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

libs=()
for dir in packer compress indexer indexsupport; do
  for lib in "$build/$dir"/*.a; do
    [ -f "$lib" ] && libs+=("$lib")
  done
done
[ ${#libs[@]} -gt 0 ] || { echo "no static libraries under $build/; build first" >&2; exit 2; }

found=0
for lib in "${libs[@]}"; do
  # nm -A prefixes each line with "library:object:"; the type letter is the
  # second field, after the address.
  while IFS= read -r line; do
    echo "$line"
    found=$((found + 1))
  done < <(nm -A -C --defined-only "$lib" 2>/dev/null |
           awk '{ split($0, f, " "); if (f[2] ~ /^[BbDd]$/) print }')
done

if [ $found -gt 0 ]; then
  echo "$found writable global symbol(s) in ${libs[*]}" >&2
  exit 1
fi
echo "no writable globals in ${#libs[@]} libraries"
