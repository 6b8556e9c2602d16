#!/usr/bin/env bash
# Builds zarnel and runs it on the bundled example working directory:
# interactively when started from a terminal, otherwise with `zarnel run`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DZARNEL_TESTS=OFF -DZARNEL_BENCH=OFF -DZARNEL_SANITIZE=OFF >/dev/null
cmake --build build --target zarnel
if [ -t 0 ] && [ -t 1 ]; then
  exec ./build/zarnel -C examples
else
  ./build/zarnel list -C examples
  exec ./build/zarnel run -C examples "${1:-CS137_INGESTION}" --plot Total
fi
