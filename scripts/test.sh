#!/usr/bin/env bash
# Checks the formatting; builds zarnel with its tests (compiler warnings are
# errors) and runs them all; then the same tests in a build with the address
# and undefined-behaviour sanitizers; then the naming check. ZARNEL_JOBS
# (default: all cores) limits the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=${ZARNEL_JOBS:-$(nproc)}
bash scripts/format.sh
cmake -S . -B build -G Ninja -DZARNEL_TESTS=ON -DZARNEL_BENCH=ON -DZARNEL_SANITIZE=OFF \
  -DZARNEL_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --no-tests=error --output-on-failure -j "$jobs"
cmake -S . -B build-asan -G Ninja -DZARNEL_TESTS=ON -DZARNEL_SANITIZE=ON -DZARNEL_BENCH=OFF \
  -DZARNEL_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --no-tests=error --output-on-failure -j "$jobs"
ZARNEL_JOBS=$jobs bash scripts/tidy.sh build
