#!/usr/bin/env bash
# Packs the example book and checks the packed book, then builds its index
# into a new file. Everything happens in scratch/; the checked-in example is
# only read.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
corvane=$PWD/$build/packer/corvane
vbkcheck=$PWD/$build/packer/vbkcheck
varn=$PWD/$build/indexer/varn

rm -rf scratch
mkdir -p scratch
cp examples/garden.vbk scratch/GARDEN.VBK

cd scratch
echo "== corvane: packing the example book"
"$corvane" GARDEN.VBK GARDEN.PKD </dev/null
echo "== vbkcheck: reading the packed book back"
"$vbkcheck" GARDEN.PKD GARDEN.VBK
echo "== varn: index menus into a new file (answer W)"
printf 'W' | "$varn" GARDEN.VBK
echo "== scratch/GARDEN.VRN:"
cat GARDEN.VRN
