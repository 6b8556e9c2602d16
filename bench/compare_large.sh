#!/usr/bin/env bash
# Whole-process comparison of `zarnel solve` with SUNDIALS CVODE + KLU
# (bench/harness/cvode_solve.cpp) on the large benchmark models and the
# example models: time (hyperfine), peak memory (/usr/bin/time) and error
# against the long-double reference (bench/harness/reference_solve.cpp,
# computed once per model and kept in OUT_DIR: the random models take 30
# and 90 minutes). Prints a Markdown table.
#
#   bash bench/compare_large.sh [BUILD_DIR [OUT_DIR]]
#
# Needs a build with -DZARNEL_BENCH=ON (targets zarnel, zarnel_cvode,
# zarnel_reference, zarnel_bench_models) and hyperfine (Debian hyperfine).
# Columns: zarnel on every core (wall clock, and in brackets the processor
# time of all its threads), zarnel on one core (taskset -c 0), CVODE
# at rtol 1e-10 with atol 1e-20 (every value under relative control) and
# with atol 1e-10 (in the solver's units, atoms as Bq x d); errors as
# bench/compare_csv.py defines them (rel: values above 1e-12 of the
# largest; all: every value above 1e-250).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/bench/compare}
mkdir -p "$out"
models=("$build"/bench/models/chain_10x40.toml "$build"/bench/models/chain_10x150.toml
        "$build"/bench/models/random_1000.toml "$build"/bench/models/random_3000.toml
        examples/models/sr90_y90_ingestion.toml examples/models/cs137_ba137m_ingestion.toml
        examples/models/cs137_ba137m_inhalation.toml)
if [ -n "${ZARNEL_COMPARE_MODELS:-}" ]; then read -r -a models <<< "$ZARNEL_COMPARE_MODELS"; fi

echo "| model | states | zarnel (all cores, CPU) | zarnel (1 core) | CVODE atol 1e-20 | CVODE atol 1e-10 | peak memory zarnel / CVODE | error zarnel rel / all | error CVODE 1e-20 rel / all | error CVODE 1e-10 rel / all |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for model in "${models[@]}"; do
  name=$(basename "$model" .toml)
  ref="$out/$name.ref.csv"
  if [ ! -s "$ref" ]; then
    "$build"/zarnel_reference "$model" "$ref.tmp" && mv "$ref.tmp" "$ref"
  fi
  z="$out/$name.zarnel.csv"
  c="$out/$name.cvode.csv"
  l="$out/$name.cvode_loose.csv"
  hyperfine -N -w 1 -m 3 --export-json "$out/$name.json" \
    "$build/zarnel solve $model -o $z" \
    "taskset -c 0 $build/zarnel solve $model -o $z" \
    "$build/zarnel_cvode $model $c 1e-10 1e-20" \
    "$build/zarnel_cvode $model $l 1e-10 1e-10" > "$out/$name.hyperfine.txt" 2>&1
  mem_z=$(/usr/bin/time -f %M "$build"/zarnel solve "$model" -o "$z" 2>&1 >/dev/null | tail -1)
  mem_c=$(/usr/bin/time -f %M "$build"/zarnel_cvode "$model" "$c" 1e-10 1e-20 2>&1 >/dev/null | tail -1)
  errors=$(python3 bench/compare_csv.py "$ref" "$z" "$c" "$l")
  python3 - "$out/$name.json" "$name" "$mem_z" "$mem_c" "$errors" "$(head -1 "$ref" | tr ',' '\n' | grep -vc ':U:')" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
t = [r["mean"] for r in runs]
cpu = [r["user"] + r["system"] for r in runs]
def ms(x):
    return f"{x * 1e3:.0f} ms" if x < 10 else f"{x:.1f} s"
errors = {}
for line in sys.argv[5].splitlines():
    path, rel, every = line.split()
    errors[path] = f"{rel.split('=')[1]} / {every.split('=')[1]}"
e = list(errors.values())
states = int(sys.argv[6]) - 1
print(f"| {sys.argv[2]} | {states} | {ms(t[0])} ({ms(cpu[0])}) | {ms(t[1])} | {ms(t[2])} | {ms(t[3])} | "
      f"{int(sys.argv[3]) / 1024:.0f} MB / {int(sys.argv[4]) / 1024:.0f} MB | {e[0]} | {e[1]} | {e[2]} |")
PY
done
