#!/usr/bin/python3
"""Intakes of many workers on a Dask cluster: one `zarnel fit` per worker,
each a Dask task, the estimates gathered into one table.

    python3 examples/cluster/fit_on_dask.py MODEL.toml RECORDS.csv
        [--scheduler ADDRESS] [--workers W] -o INTAKES.csv

RECORDS.csv holds the bioassay records of many workers: the columns of a
`zarnel fit` data file (time_d, quantity, value, sf, counting_sd) and a
column `worker` that says whose each row is. Each worker's rows are fitted
to MODEL.toml (whose unknown intakes say "fit") as `zarnel fit` fits them.
INTAKES.csv has one row per worker and unknown intake: worker, intake
(0 for the model's first unknown intake, 1 for the next...), nuclide, kind, unit, estimate, ci95_low,
ci95_high, chi2, dof, p_value, accepted (p_value and accepted empty where
there are no degrees of freedom), or the message of a refused fit in
`error`. Without --scheduler a LocalCluster of W worker processes (default
4) runs on this machine.
"""
import argparse
import os
import pathlib
import sys
import tempfile

FIELDS = ["worker", "intake", "nuclide", "kind", "unit", "estimate", "ci95_low", "ci95_high",
          "chi2", "dof", "p_value", "accepted", "error"]


def fit_worker(model_text, model_name, worker, records):
    """The rows of INTAKES.csv for one worker: its records (a DataFrame)
    fitted to the model."""
    import zarnel

    model = zarnel.Model.from_toml(model_text, name=model_name)
    data = records.drop(columns=["worker"])
    try:
        fit = zarnel.fit(model, data, name=f"{model_name} worker {worker}")
    except zarnel.InputError as error:
        return [{"worker": worker, "error": str(error)}]
    return [{"worker": worker, "intake": n, "nuclide": i["nuclide"],
             "kind": i["kind"], "unit": i["unit"], "estimate": i["estimate"],
             "ci95_low": i["ci95"][0], "ci95_high": i["ci95"][1], "chi2": fit.chi2,
             "dof": fit.dof, "p_value": fit.p_value, "accepted": fit.accepted, "error": ""}
            for n, i in enumerate(fit.intakes)]


def run(options, client):
    import pandas

    model_text = pathlib.Path(options.model).read_text()
    records = pandas.read_csv(options.records, comment="#", dtype={"value": str},
                              float_precision="round_trip")
    if "worker" not in records.columns:
        raise ValueError(f"{options.records}: no column worker")
    futures = [client.submit(fit_worker, model_text, options.model, worker, rows, pure=False)
               for worker, rows in records.groupby("worker", sort=False)]
    rows = [row for result in client.gather(futures) for row in result]
    table = pandas.DataFrame(rows, columns=FIELDS)
    path = pathlib.Path(options.output)
    with tempfile.NamedTemporaryFile("w", dir=path.parent, prefix=path.name + ".",
                                     delete=False, newline="") as scratch:
        table.to_csv(scratch, index=False)
    os.replace(scratch.name, path)
    return table


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("model", metavar="MODEL.toml")
    parser.add_argument("records", metavar="RECORDS.csv")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a Dask scheduler (default: a LocalCluster on this machine)")
    parser.add_argument("--workers", type=int, default=4, metavar="W",
                        help="LocalCluster worker processes (default 4)")
    parser.add_argument("-o", dest="output", required=True, metavar="INTAKES.csv")
    options = parser.parse_args(argv)

    import zarnel
    from dask.distributed import Client, LocalCluster

    try:
        if options.scheduler:
            with Client(options.scheduler) as client:
                table = run(options, client)
        else:
            with LocalCluster(n_workers=options.workers, threads_per_worker=1,
                              processes=True, dashboard_address=None) as cluster, \
                    Client(cluster) as client:
                table = run(options, client)
    except (zarnel.InputError, ValueError, OSError) as error:
        print(f"fit_on_dask: {error}", file=sys.stderr)
        return 2
    refused = int((table["error"].fillna("") != "").sum())
    print(f"fit_on_dask: wrote {options.output} ({table['worker'].nunique()} workers, "
          f"{refused} refused)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
