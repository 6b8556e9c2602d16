#!/usr/bin/env bash
# Measures how large a model `zarnel solve` handles on this machine: for
# each size (compartments x output times) a model of one nuclide is made
# (a chain of compartments with flow back to the previous one, each also
# losing to urine; output times on a logarithmic grid), solved, and its
# wall time and peak memory (resident set) printed. Usage:
#   bash scripts/limits.sh [ZARNEL] [N:T ...]
# ZARNEL defaults to build/zarnel; the sizes default to the README's table.
set -euo pipefail
zarnel=${1:-build/zarnel}
shift || true
sizes=("$@")
if [ ${#sizes[@]} -eq 0 ]; then
  sizes=(100:10000 100:100000 100:1000000 1000:1000 1000:10000 1000:100000 3000:1000 10000:100)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%12s %12s %10s %12s %12s %s\n' compartments times seconds peak_MB csv_MB status
for size in "${sizes[@]}"; do
  n=${size%%:*}
  t=${size##*:}
  python3 - "$n" "$t" >"$work/m.toml" <<'PY'
import math, sys
n, t = int(sys.argv[1]), int(sys.argv[2])
names = [f"c{i}" for i in range(n)]
transfers = []
for i in range(n):
    if i + 1 < n:
        transfers.append(f'["c{i}", "c{i + 1}", 0.5]')
        transfers.append(f'["c{i + 1}", "c{i}", 0.05]')
    transfers.append(f'["c{i}", "Urine", 0.01]')
# A grid from 0.01 to 10000 d (6 decades) with t times.
per_decade = max(1, math.ceil((t - 1) / 6))
print('title = "limits"')
print('[[nuclide]]\nname = "N"\nhalf_life_d = 30')
print('compartments = [' + ", ".join(f'"{c}"' for c in names) + ', "Urine"]')
print('excretion = ["Urine"]')
print('transfers = [' + ", ".join(transfers) + ']')
print('[[intake]]\nnuclide = "N"\ninto = { c0 = 1 }\namount = 1')
print(f'[output]\ngrid = {{ from_d = 0.01, to_d = 10000, per_decade = {per_decade} }}')
PY
  status=0
  /usr/bin/time -f '%e %M' -o "$work/time" "$zarnel" solve "$work/m.toml" -o "$work/m.csv" \
    >/dev/null 2>"$work/err" || status=$?
  read -r seconds kb < <(tail -n 1 "$work/time") || true
  csv=0
  [ -f "$work/m.csv" ] && csv=$(($(stat -c %s "$work/m.csv") / 1000000))
  printf '%12s %12s %10s %12s %12s %s\n' "$n" "$t" "$seconds" "$((kb / 1000))" "$csv" \
    "$status $(head -c 120 "$work/err" | tr '\n' ' ')"
  rm -f "$work/m.csv"
done
