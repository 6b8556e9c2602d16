#!/bin/bash
# zarnel sample on a Slurm cluster: a job array runs the K shards with
# `zarnel sample --shard I/K`, each on its own node's cores, and a job that
# starts when all of them have succeeded puts the parts together with
# `zarnel merge`: the same bands file, byte for byte, as one
# `zarnel sample MODEL.toml -n N --seed S -o BANDS.csv`.
#
#   bash examples/cluster/sample_slurm.sh MODEL.toml N K BANDS.csv [SEED]
#
# submits both jobs (sbatch) and prints their ids. The part files go to
# BANDS.csv.parts/ beside the bands, which must be on a file system that
# every node sees; zarnel must be on the nodes' PATH (or set ZARNEL to it).
# CPUS (default 8) cores per shard, TIME (default 01:00:00) per job, and
# SBATCH_ARGS (e.g. "--partition=long --account=dosimetry") are passed on.
set -euo pipefail
zarnel=${ZARNEL:-zarnel}

case "${1:-}" in
  --shard)  # inside the job array: one shard
    model=$2 n=$3 k=$4 parts=$5 seed=$6
    i=${SLURM_ARRAY_TASK_ID:?the shard number comes from the job array}
    exec "$zarnel" sample "$model" -n "$n" --seed "$seed" --threads "${SLURM_CPUS_PER_TASK:-1}" \
      --shard "$i/$k" -o "$parts/part$i.zpart"
    ;;
  --merge)  # after the array: every part into the bands
    k=$2 parts=$3 bands=$4
    files=()
    for i in $(seq 1 "$k"); do files+=("$parts/part$i.zpart"); done
    exec "$zarnel" merge "${files[@]}" -o "$bands"
    ;;
esac

if [ $# -lt 4 ]; then
  echo "usage: bash $0 MODEL.toml N K BANDS.csv [SEED]" >&2
  exit 1
fi
model=$(realpath "$1") n=$2 k=$3 bands=$(realpath -m "$4") seed=${5:-1}
parts=$bands.parts
mkdir -p "$parts"
script=$(realpath "$0")
# shellcheck disable=SC2086  # SBATCH_ARGS holds several options
array=$(sbatch --parsable ${SBATCH_ARGS:-} --job-name=zarnel-sample --array="1-$k" \
  --cpus-per-task="${CPUS:-8}" --time="${TIME:-01:00:00}" --output="$parts/shard-%a.log" \
  --export="ALL,ZARNEL=$zarnel" "$script" --shard "$model" "$n" "$k" "$parts" "$seed")
# shellcheck disable=SC2086
merge=$(sbatch --parsable ${SBATCH_ARGS:-} --job-name=zarnel-merge --dependency="afterok:$array" \
  --cpus-per-task=1 --time="${TIME:-01:00:00}" --output="$parts/merge.log" \
  --export="ALL,ZARNEL=$zarnel" "$script" --merge "$k" "$parts" "$bands")
echo "submitted: shards job $array (1-$k), merge job $merge -> $bands"
