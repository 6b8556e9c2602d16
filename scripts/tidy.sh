#!/usr/bin/env bash
# Checks the house naming pattern (.clang-tidy: readability-identifier-naming,
# and nothing else) on every source file: the files that the build directory's
# compile_commands.json names (src, tests, bench) and the fuzz targets, which
# only the clang fuzz build compiles. Runs ZARNEL_JOBS (default: all cores)
# checks at a time; exit status 1 when a name breaks the pattern.
#
#   bash scripts/tidy.sh [BUILD_DIR]      # default: build
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${ZARNEL_JOBS:-$(nproc)}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
[ -f "$build/compile_commands.json" ] || { echo "tidy.sh: no $build/compile_commands.json" >&2; exit 1; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | sort -u |
  xargs -r -P "$jobs" -n 4 "$tidy" -p "$build" --quiet >>"$out" 2>/dev/null || status=1
# The fuzz targets need no more than the include folders of their build.
ls tests/fuzz/*.cpp |
  xargs -r -P "$jobs" -n 1 -I{} "$tidy" --quiet {} -- -std=c++20 -Isrc -Itests -Itests/fuzz \
    >>"$out" 2>/dev/null || status=1

# A header's names are reported once per file that includes it, under the
# path of its library's include folder (build/include/zarnel_text/text/...).
grep -E '^[^ ]+:[0-9]+:[0-9]+: (error|warning):' "$out" |
  sed -E "s|^$PWD/||; s|^[^ :]*/include/zarnel_[a-z_]+/|src/|" | sort -u || true
if [ "$status" -ne 0 ]; then
  echo "tidy.sh: names break the house pattern (see .clang-tidy and the README)" >&2
  exit 1
fi
echo "tidy.sh: every name follows the house pattern"
