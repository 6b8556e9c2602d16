#!/usr/bin/python3
"""Uncertainty by sampling on a Dask cluster: the N parameter sets of
`zarnel sample` split into K shards, each shard a Dask task, the parts put
together into the bands file that one `zarnel sample` run writes, byte for
byte.

    python3 examples/cluster/sample_on_dask.py MODEL.toml -n N [--seed S]
        [--method lhs|sobol|random] [--column COLUMN]... [--shards K]
        [--scheduler ADDRESS] [--workers W] [--threads T] [--program ZARNEL]
        -o BANDS.csv

Without --scheduler a LocalCluster of W worker processes (default 4) runs
on this machine; with it, the tasks go to the Dask scheduler at ADDRESS
(e.g. tcp://head-node:8786), whose workers need the module zarnel (or, with
--program, the zarnel program at that path). The model's text travels with
the tasks: the workers need no shared file system. With --program each
task runs `zarnel sample --shard I/K` and sends back its part file instead
of calling the module.
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile


def sample_shard(model_text, model_name, sets, seed, method, columns, shard, shards, threads):
    """The part file (bytes) of shard `shard` of `shards`, by the module."""
    import zarnel

    model = zarnel.Model.from_toml(model_text, name=model_name)
    part = zarnel.sample(model, sets, seed=seed, method=method, columns=columns,
                         shard=(shard, shards), threads=threads)
    return part.to_bytes()


def sample_shard_with_program(program, model_text, model_name, sets, seed, method, columns,
                              shard, shards, threads):
    """The part file (bytes) of shard `shard` of `shards`, by `zarnel
    sample --shard` in a scratch directory of the worker."""
    with tempfile.TemporaryDirectory(prefix="zarnel-shard-") as scratch:
        model = pathlib.Path(scratch) / pathlib.Path(model_name).name
        model.write_text(model_text)
        part = pathlib.Path(scratch) / f"part{shard}.zpart"
        command = [program, "sample", str(model), "-n", str(sets), "--seed", str(seed),
                   "--method", method, "--shard", f"{shard}/{shards}", "-o", str(part)]
        if threads:
            command += ["--threads", str(threads)]
        for column in columns:
            command += ["--column", column]
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode not in (0, 3):
            raise RuntimeError(f"shard {shard}/{shards}: {done.stderr.strip()}")
        return part.read_bytes()


def write_whole(path, text):
    """Writes `text` to `path` whole or not at all (a temporary file beside
    it, renamed over it)."""
    path = pathlib.Path(path)
    with tempfile.NamedTemporaryFile("w", dir=path.parent or ".", prefix=path.name + ".",
                                     delete=False, newline="") as scratch:
        scratch.write(text)
    os.replace(scratch.name, path)


def run(options, client):
    """Submits one task per shard to `client`, merges the parts, writes the
    bands; returns them."""
    import zarnel

    model_text = pathlib.Path(options.model).read_text()
    # Checked here first, so that a refused model stops the run with the
    # program's message before any task is sent.
    zarnel.Model.from_toml(model_text, name=options.model)
    common = (model_text, options.model, options.n, options.seed, options.method,
              options.column)
    if options.program:
        futures = [client.submit(sample_shard_with_program, options.program, *common, i,
                                 options.shards, options.threads, pure=False)
                   for i in range(1, options.shards + 1)]
    else:
        futures = [client.submit(sample_shard, *common, i, options.shards, options.threads,
                                 pure=False)
                   for i in range(1, options.shards + 1)]
    parts = client.gather(futures)
    whole = zarnel.merge(parts)
    write_whole(options.output, whole.to_csv())
    return whole


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("model", metavar="MODEL.toml")
    parser.add_argument("-n", type=int, required=True, help="the number of parameter sets")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--method", default="lhs", choices=("lhs", "sobol", "random"))
    parser.add_argument("--column", action="append", default=[], metavar="COLUMN",
                        help="keep only these result columns (repeatable)")
    parser.add_argument("--shards", type=int, default=4, metavar="K")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a Dask scheduler (default: a LocalCluster on this machine)")
    parser.add_argument("--workers", type=int, default=4, metavar="W",
                        help="LocalCluster worker processes (default 4)")
    parser.add_argument("--threads", type=int, default=0, metavar="T",
                        help="threads per shard (default: the worker's cores / its tasks)")
    parser.add_argument("--program", metavar="ZARNEL",
                        help="run `ZARNEL sample --shard` in each task instead of the module")
    parser.add_argument("-o", dest="output", required=True, metavar="BANDS.csv")
    options = parser.parse_args(argv)
    if options.n < 1 or options.shards < 1 or options.shards > options.n:
        parser.error("give -n N >= 1 and --shards K with 1 <= K <= N")

    import zarnel
    from dask.distributed import Client, LocalCluster

    try:
        if options.scheduler:
            with Client(options.scheduler) as client:
                run(options, client)
        else:
            if not options.threads:
                options.threads = max(1, (os.cpu_count() or 1) // options.workers)
            with LocalCluster(n_workers=options.workers, threads_per_worker=1,
                              processes=True, dashboard_address=None) as cluster, \
                    Client(cluster) as client:
                run(options, client)
    except (zarnel.InputError, RuntimeError) as error:
        print(f"sample_on_dask: {error}", file=sys.stderr)
        return 2
    print(f"sample_on_dask: wrote {options.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
