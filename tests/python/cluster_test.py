"""The cluster examples (examples/cluster) on this machine: shards as Dask
tasks on a LocalCluster of processes give the bands of one `zarnel sample`
run byte for byte, by the module and by the program; the Slurm script's
jobs, run by a stand-in for sbatch, do the same; a batch of fits as Dask
tasks gives each worker the numbers of `zarnel fit --json`."""
import csv
import io
import json
import os
import pathlib
import subprocess
import sys

import pytest

from conftest import EXAMPLES, SOURCE_DIR

CLUSTER = SOURCE_DIR / "examples" / "cluster"
MODEL = EXAMPLES / "models" / "cs137_ba137m_ingestion_uncertain.toml"


def run_script(*arguments, env=None):
    done = subprocess.run([sys.executable, *map(str, arguments)], capture_output=True, text=True,
                          timeout=600, env=env)
    assert done.returncode == 0, done.stdout + done.stderr
    return done


@pytest.fixture(scope="module")
def one_run(tmp_path_factory, run_zarnel):
    """The bands of one `zarnel sample` run of 50 sets, seed 11."""
    out = tmp_path_factory.mktemp("one") / "bands.csv"
    done = run_zarnel("sample", MODEL, "-n", 50, "--seed", 11, "-o", out)
    assert done.returncode == 0, done.stderr
    return out.read_bytes()


@pytest.mark.parametrize("how", ["module", "program"])
def test_four_shards_on_a_local_cluster_give_one_run(how, one_run, tmp_path, zarnel_binary):
    out = tmp_path / "dask.csv"
    extra = ["--program", zarnel_binary] if how == "program" else []
    run_script(CLUSTER / "sample_on_dask.py", MODEL, "-n", 50, "--seed", 11, "--shards", 4,
               "--workers", 2, "--threads", 1, *extra, "-o", out)
    assert out.read_bytes() == one_run


def test_a_refused_model_stops_before_any_task(tmp_path):
    plain = EXAMPLES / "models" / "cs137_ba137m_ingestion.toml"
    done = subprocess.run([sys.executable, str(CLUSTER / "sample_on_dask.py"), str(plain), "-n",
                           "8", "-o", str(tmp_path / "out.csv")], capture_output=True,
                          text=True, timeout=600)
    assert done.returncode == 2
    assert str(plain) in done.stderr and "uncertain" in done.stderr
    assert not (tmp_path / "out.csv").exists()


# Stands in for sbatch: runs the job script at once, each task of an
# --array in turn with SLURM_ARRAY_TASK_ID set, and prints a job id.
FAKE_SBATCH = r"""#!/usr/bin/python3
import os, subprocess, sys
args = sys.argv[1:]
tasks = [None]
while args[0].startswith("--"):
    option = args.pop(0)
    if option.startswith("--array="):
        first, last = option.split("=", 1)[1].split("-")
        tasks = range(int(first), int(last) + 1)
    if option.startswith("--cpus-per-task="):
        os.environ["SLURM_CPUS_PER_TASK"] = option.split("=", 1)[1]
for task in tasks:
    env = dict(os.environ, SLURM_JOB_ID="1")
    if task is not None:
        env["SLURM_ARRAY_TASK_ID"] = str(task)
    subprocess.run(["bash", *args], env=env, check=True, stdout=subprocess.DEVNULL)
with open(os.environ["SBATCH_LOG"], "a") as log:
    log.write(" ".join(sys.argv[1:]) + "\n")
print(len(open(os.environ["SBATCH_LOG"]).readlines()))
"""


def test_the_slurm_jobs_give_one_run(one_run, tmp_path, zarnel_binary):
    fake = tmp_path / "bin" / "sbatch"
    fake.parent.mkdir()
    fake.write_text(FAKE_SBATCH)
    fake.chmod(0o755)
    env = dict(os.environ, PATH=f"{fake.parent}:{os.environ['PATH']}", ZARNEL=zarnel_binary,
               SBATCH_LOG=str(tmp_path / "sbatch.log"), CPUS="2")
    out = tmp_path / "bands.csv"
    done = subprocess.run(["bash", str(CLUSTER / "sample_slurm.sh"), str(MODEL), "50", "3",
                           str(out), "11"], capture_output=True, text=True, env=env, timeout=600)
    assert done.returncode == 0, done.stdout + done.stderr
    assert out.read_bytes() == one_run
    jobs = (tmp_path / "sbatch.log").read_text().splitlines()
    assert "--array=1-3" in jobs[0] and "--dependency=afterok:1" in jobs[1]


def test_a_batch_of_fits_gives_each_worker_the_numbers_of_fit(tmp_path, run_zarnel):
    model = EXAMPLES / "fit" / "cs137_whole_body.toml"
    lines = [line for line in (EXAMPLES / "fit" / "cs137_whole_body.csv").read_text().splitlines()
             if not line.startswith("#")]
    header, rows = lines[0], lines[1:]
    # Three workers: every row, the first six rows, every other row.
    workers = {"A": rows, "B": rows[:6], "C": rows[::2]}
    records = tmp_path / "records.csv"
    records.write_text("worker," + header + "\n" + "".join(
        f"{w},{row}\n" for w, own in workers.items() for row in own))
    out = tmp_path / "intakes.csv"
    run_script(CLUSTER / "fit_on_dask.py", model, records, "--workers", 2, "-o", out)
    got = {row["worker"]: row for row in csv.DictReader(io.StringIO(out.read_text()))}
    assert sorted(got) == sorted(workers)
    for worker, own in workers.items():
        data = tmp_path / f"{worker}.csv"
        data.write_text(header + "\n" + "\n".join(own) + "\n")
        done = run_zarnel("fit", model, data, "--json", tmp_path / f"{worker}.json")
        assert done.returncode in (0, 3), done.stderr
        want = json.loads((tmp_path / f"{worker}.json").read_text())
        row = got[worker]
        assert float(row["estimate"]) == want["intakes"][0]["estimate"]
        assert [float(row["ci95_low"]), float(row["ci95_high"])] == want["intakes"][0]["ci95"]
        assert float(row["chi2"]) == want["chi2"] and int(row["dof"]) == want["dof"]
