#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev libcairo2-dev libpng-dev fonts-dejavu-core tmux locales
          libgraphviz-dev
          libeigen3-dev libtomlplusplus-dev
          libcli11-dev libexpected-dev
          libboost-math-dev libboost-random-dev libnlopt-cxx-dev libtbb-dev nettle-dev
          libsundials-dev
          python3 python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pandas
          python3-pytest python3-dask python3-distributed python3-mpmath python3-scipy
          python3-gmpy2)
# Whole-command timing for bench/compare_large.sh.
packages+=(hyperfine)
# The formatting and naming checks of scripts/test.sh.
packages+=(clang-format clang-tidy)
if [ "${ZARNEL_FUZZ_DEPS:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
