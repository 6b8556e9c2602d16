#!/usr/bin/env bash
# Checks that src/, tests/ and bench/ are formatted as the committed
# .clang-format says; with --fix, formats them in place.
#
#   bash scripts/format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format)
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'bench/*.cpp' 'bench/*.h')
if [ "${1:-}" = --fix ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if ! "$format" --dry-run --Werror "${files[@]}"; then
  echo "format.sh: formatting differs from .clang-format; bash scripts/format.sh --fix" >&2
  exit 1
fi
echo "format.sh: src, tests and bench are formatted"
