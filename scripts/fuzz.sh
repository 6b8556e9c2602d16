#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour
# sanitizers), replays the committed corpus of every target, then fuzzes
# each target for SECONDS (default 60), at most ZARNEL_FUZZ_JOBS (default 4)
# at a time.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#
# TARGET is number_text, file_channel, model, time_grid, step_schedule or
# toml_model.
# Seeds: tests/fuzz/corpus/TARGET (read only). New inputs found go to
# build-fuzz/corpus/TARGET, findings to build-fuzz/artifacts/, the output of
# each run to build-fuzz/logs/TARGET.log. Exit status 1 when anything was
# found (crash, hang, leak, sanitizer report or broken invariant).
# ZARNEL_FUZZ_FLAGS adds libFuzzer options (e.g. -len_control=0).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
all_targets=(number_text file_channel model time_grid step_schedule toml_model)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
jobs=${ZARNEL_FUZZ_JOBS:-4}
[ "$jobs" -le "$(nproc)" ] || jobs=$(nproc)

ZARNEL_FUZZ_DEPS=1 bash scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZARNEL_FUZZ=ON -DZARNEL_TESTS=OFF \
  -DZARNEL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_targets

mkdir -p build-fuzz/artifacts build-fuzz/logs
# The targets write their input files into a temporary directory; a RAM disk
# keeps that from dominating the run time.
tmp_base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && tmp_base=/dev/shm
export TMPDIR
TMPDIR=$(mktemp -d "$tmp_base/zarnel-fuzz-run.XXXXXX")
trap 'rm -rf "$TMPDIR"' EXIT
# A smaller quarantine than the default 256 MB: freed memory is still
# checked for some time, but the targets do not spend their time faulting in
# fresh pages.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

max_len() {
  case $1 in
    model | toml_model) echo 8192 ;;
    number_text) echo 512 ;;
    *) echo 4096 ;;
  esac
}

options() {
  local target=$1
  local dict=tests/fuzz/$target.dict
  echo "-timeout=10 -rss_limit_mb=2048 -max_len=$(max_len "$target")"
  echo "-artifact_prefix=build-fuzz/artifacts/$target-"
  echo "${ZARNEL_FUZZ_FLAGS:-}"
  [ -f "$dict" ] && echo "-dict=$dict"
  return 0
}

# Replays the committed corpus, then fuzzes; the log holds both.
run_target() {
  local target=$1
  local binary=build-fuzz/${target}_fuzz
  local log=build-fuzz/logs/$target.log
  mkdir -p "build-fuzz/corpus/$target"
  # shellcheck disable=SC2046
  if ! "$binary" $(options "$target") -runs=0 "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    return 1
  fi
  [ "$seconds" -gt 0 ] || return 0
  # shellcheck disable=SC2046
  "$binary" $(options "$target") -max_total_time="$seconds" -print_final_stats=1 \
    "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" >>"$log" 2>&1
}

summary() {
  local target=$1 status=$2
  local log=build-fuzz/logs/$target.log
  local runs time
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  time=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -1 | awk '{print $5}')
  if [ "$status" -eq 0 ]; then
    printf '%-14s ok: %s executions in %s s\n' "$target" "${runs:-0}" "${time:-0}"
  else
    printf '%-14s FOUND SOMETHING (exit %s): see %s and build-fuzz/artifacts/%s-*\n' \
      "$target" "$status" "$log" "$target"
    grep -m1 -E 'ERROR|zarnel fuzz:|runtime error' "$log" | sed 's/^/               /' || true
  fi
}

declare -A pid_of status_of
running=0
for target in "${targets[@]}"; do
  [ -x "build-fuzz/${target}_fuzz" ] || { echo "no fuzz target $target" >&2; exit 1; }
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  pid_of[$target]=$!
  running=$((running + 1))
done

failed=0
for target in "${targets[@]}"; do
  status=0
  wait "${pid_of[$target]}" || status=$?
  status_of[$target]=$status
  [ "$status" -eq 0 ] || failed=1
done
echo "Fuzzing, $seconds s per target:"
for target in "${targets[@]}"; do summary "$target" "${status_of[$target]}"; done
exit "$failed"
