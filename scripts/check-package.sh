#!/usr/bin/env bash
# Unpacks the Debian package of BUILD (default build/) into a scratch root
# and runs its corvane, vbkcheck and varn (and vbk, when the package has it)
# on the example book, next to the build tree's programs: the console output
# and the files they leave must be the same bytes. Also checks that the
# manual pages are in the package.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

debs=("$build"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no single .deb in $build/" >&2; exit 1; }
deb=${debs[0]}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg -x "$deb" "$root"
dpkg-deb -f "$deb" Package Version Depends

for page in man1/corvane.1 man1/varn.1 man1/vbkcheck.1 man5/vbk-formats.5; do
  [ -f "$root/usr/share/man/$page" ] || { echo "$deb: no $page" >&2; exit 1; }
done
with_vbk=false
if [ -x "$root/usr/bin/vbk" ]; then
  with_vbk=true
  [ -f "$root/usr/share/man/man1/vbk.1" ] || { echo "$deb: no man1/vbk.1" >&2; exit 1; }
fi

# run_all DIR BIN: the example book's run, in DIR, with the programs
# BIN/corvane and so on.
run_all() {
  local dir=$1 corvane=$2/corvane vbkcheck=$2/vbkcheck varn=$2/varn vbk=$2/vbk
  mkdir -p "$dir"
  cp examples/garden.vbk "$dir/GARDEN.VBK"
  (
    cd "$dir"
    "$corvane" GARDEN.VBK GARDEN.PKD </dev/null >corvane.out
    "$vbkcheck" GARDEN.PKD GARDEN.VBK >vbkcheck.out
    printf 'W\n' | "$varn" GARDEN.VBK >varn-w.out
    cp GARDEN.VBK APPEND.VBK
    printf 'A\n' | "$varn" APPEND.VBK >varn-a.out
    if $with_vbk; then
      "$vbk" check GARDEN.PKD GARDEN.VBK >vbk-check.out
      "$vbk" pack -q -o VBK.PKD GARDEN.VBK
      cmp GARDEN.PKD VBK.PKD
    fi
  )
}

# The build tree's programs, gathered in one folder as the package has them.
tree=$scratch/tree-bin
mkdir -p "$tree"
ln -s "$PWD/$build/packer/corvane" "$PWD/$build/packer/vbkcheck" "$PWD/$build/indexer/varn" "$tree/"
$with_vbk && ln -s "$PWD/$build/vbk/vbk" "$tree/"
run_all "$scratch/tree" "$tree"
run_all "$scratch/installed" "$root/usr/bin"

files=(corvane.out vbkcheck.out varn-w.out varn-a.out GARDEN.VBK GARDEN.PKD GARDEN.VRN APPEND.VBK)
$with_vbk && files+=(vbk-check.out)
status=0
for f in "${files[@]}"; do
  if ! cmp "$scratch/tree/$f" "$scratch/installed/$f"; then
    echo "the installed programs differ from the build tree's in $f" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "package: the installed programs give the build tree's bytes"
exit $status
