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
# Committed doses (examples/dose): the tritiated-water example with the
# S-coefficient its script derives from the physics, and the made-up
# two-organ illustration by both routes. Status 3 (warnings) would stop here.
python3 examples/dose/hto_s_coefficients.py examples/output/hto_s.csv
./build/zarnel dose -C examples dose/hto_ingestion.toml --s-coefficients output/hto_s.csv \
  --regions dose/hto_regions.csv --tissue-weights dose/hto_weights.csv \
  -o output/hto_dose.csv --json output/hto_dose.json
./build/zarnel dose -C examples dose/two_organ.toml --s-coefficients dose/two_organ_s.csv \
  --regions dose/two_organ_regions.csv --tissue-weights dose/two_organ_weights.csv \
  -o output/two_organ_dose.csv --json output/two_organ_dose.json
./build/zarnel dose -C examples dose/two_organ.toml --e50 dose/two_organ_e50.csv \
  -o output/two_organ_e50_dose.csv
# The fits (examples/fit/*.toml with their measurements in NAME.csv): each
# model's unknown intake estimated; the results, the fitted curves and the
# fitted model in examples/output/, the chart in docs/images/fit_NAME.png.
for model in examples/fit/*.toml; do
  name=$(basename "$model" .toml)
  status=0
  ./build/zarnel fit "$model" "examples/fit/$name.csv" --json "examples/output/$name.fit.json" \
    -o "examples/output/$name.fit.csv" --plot "docs/images/fit_$name.png" \
    --fitted-model "examples/output/$name.fitted.toml" >/dev/null || status=$?
  # 3: the fit is written but rejected; anything else but 0 is a failure.
  if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then exit "$status"; fi
done
# Uncertainty: percentile bands and sensitivities of the example with
# uncertain parameters, and the README's charts of them.
uncertain=examples/models/cs137_ba137m_ingestion_uncertain.toml
./build/zarnel sample "$uncertain" -n 1000 -o examples/output/cs137_uncertain_bands.csv \
  --plot Cs-137:body --plot Cs-137:urine_24h -o docs/images/cs137_uncertain_bands.png
./build/zarnel sensitivity "$uncertain" --sobol 1024 --column Cs-137:body \
  --column Cs-137:urine_24h -o examples/output/cs137_uncertain_sensitivity.csv \
  --plot Cs-137:body --at 30 -o docs/images/cs137_uncertain_tornado.png
if [ -t 0 ] && [ -t 1 ]; then
  exec ./build/zarnel -C examples
else
  ./build/zarnel list -C examples
  exec ./build/zarnel run -C examples "${1:-CS137_INGESTION}" --plot Total
fi
