#!/usr/bin/env bash
# Builds zarnel and runs it on the bundled example working directory:
# interactively when started from a terminal, otherwise with `zarnel run`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DZARNEL_TESTS=OFF -DZARNEL_BENCH=OFF -DZARNEL_SANITIZE=OFF >/dev/null
cmake --build build --target zarnel

# The README's pictures: the example model as a diagram, and a chart of some
# of its groups after a run.
mkdir -p docs
./build/zarnel graph -C examples CS137_INGESTION -o "$PWD/docs/cs137_ingestion_model.png" >/dev/null
./build/zarnel graph -C examples models/sr90_y90_ingestion.toml -o "$PWD/docs/sr90_y90_ingestion_model.png" >/dev/null
./build/zarnel run -C examples CS137_INGESTION --quiet
./build/zarnel plot -C examples CS137_INGESTION St Blood Cs Ub_Cont Urine Feces Total \
  -o "$PWD/docs/cs137_ingestion_chart.png" --theme light >/dev/null
# The models of today (examples/models/*.toml): each solved exactly into
# examples/output/NAME.csv, with a chart of the body content of every nuclide.
mkdir -p examples/output
for model in examples/models/*.toml; do
  name=$(basename "$model" .toml)
  ./build/zarnel solve "$model" -o "examples/output/$name.csv" --plot body \
    -o "examples/output/$name.png"
done
if [ -t 0 ] && [ -t 1 ]; then
  exec ./build/zarnel -C examples
else
  ./build/zarnel list -C examples
  exec ./build/zarnel run -C examples "${1:-CS137_INGESTION}" --plot Total
fi
