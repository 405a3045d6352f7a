#!/usr/bin/env bash
# Unpacks the Debian package of BUILD (default build/) into a scratch root
# and runs its corvane, vbkcheck and varn on the example book, next to the
# build tree's programs: the console output and the files they leave must be
# the same bytes. Also checks that the manual pages are in the package.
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

# run_all DIR CORVANE VBKCHECK VARN: the example book's run, in DIR.
run_all() {
  local dir=$1 corvane=$2 vbkcheck=$3 varn=$4
  mkdir -p "$dir"
  cp examples/garden.vbk "$dir/GARDEN.VBK"
  (
    cd "$dir"
    "$corvane" GARDEN.VBK GARDEN.PKD </dev/null >corvane.out
    "$vbkcheck" GARDEN.PKD GARDEN.VBK >vbkcheck.out
    printf 'W\n' | "$varn" GARDEN.VBK >varn-w.out
    cp GARDEN.VBK APPEND.VBK
    printf 'A\n' | "$varn" APPEND.VBK >varn-a.out
  )
}

tree=$PWD/$build
run_all "$scratch/tree" "$tree/packer/corvane" "$tree/packer/vbkcheck" "$tree/indexer/varn"
run_all "$scratch/installed" "$root/usr/bin/corvane" "$root/usr/bin/vbkcheck" "$root/usr/bin/varn"

status=0
for f in corvane.out vbkcheck.out varn-w.out varn-a.out GARDEN.VBK GARDEN.PKD GARDEN.VRN APPEND.VBK; do
  if ! cmp "$scratch/tree/$f" "$scratch/installed/$f"; then
    echo "the installed programs differ from the build tree's in $f" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "package: the installed programs give the build tree's bytes"
exit $status
