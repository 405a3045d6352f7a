#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and CI need when any of
# them is missing; quiet and quick when everything is there already. Run by
# `make deps` (and so by `make test` and `make demo`), never by a plain build.
set -euo pipefail

packages=(
  cmake ninja-build make g++ pkg-config   # the build
  libedit-dev                             # line editing at the prompts
  libcli11-dev                            # vbk's command line
  libgtest-dev                            # the tests
  libbenchmark-dev                        # bench/
  clang libclang-rt-14-dev                # the Clang build, sanitizers, fuzzers
  groff man-db                            # the manual page lint
  dpkg-dev file                           # make package (dpkg-shlibdeps)
)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
