#!/usr/bin/env python3
"""The accuracy of `zarnel solve` on every example model, column by column.

For each model of examples/models (and each legacy model of examples/input,
turned into a TOML model by `zarnel convert`), solves it with zarnel and
independently at 50 digits (tests/solver/chain_reference.py, mpmath), and
prints, for each kind of column, the worst relative difference over every
value whose reference is above 1e-250 (a 0 where the reference is not counts
as 1), with the column and time where it is; --all prints every column.

    /usr/bin/python3 bench/example_accuracy.py build/zarnel [--all]

Takes minutes (the 50-digit levels of the larger models).
"""
import glob
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "solver"))
import chain_reference  # noqa: E402


def kind(column):
    part = column.split(":", 1)[1]
    if part in ("urine_24h", "feces_24h"):
        return "24-hour samples"
    if part in ("urine_per_d", "feces_per_d"):
        return "excretion rates"
    if part == "body":
        return "body"
    if part.startswith("U:"):
        return "transformations"
    return "activities, groups"


def measure(zarnel, path, directory):
    out = os.path.join(directory, os.path.basename(path) + ".csv")
    run = subprocess.run([zarnel, "solve", path, "-o", out], capture_output=True, text=True)
    if run.returncode not in (0, 3):
        raise RuntimeError(f"zarnel solve {path}: {run.stderr}")
    header, rows = chain_reference.read_csv(out)
    table = chain_reference.reference_table(chain_reference.Model(path), [r[0] for r in rows[1:]])
    worst, problems = chain_reference.compare(header, rows, table)
    return worst, problems, len(rows)


def main():
    zarnel = os.path.abspath(sys.argv[1])
    every = "--all" in sys.argv[2:]
    with tempfile.TemporaryDirectory() as directory:
        models = sorted(glob.glob(os.path.join(ROOT, "examples/models/*.toml")))
        for legacy in sorted(glob.glob(os.path.join(ROOT, "examples/input/*.inp"))):
            name = os.path.splitext(os.path.basename(legacy))[0]
            converted = os.path.join(directory, name + ".toml")
            subprocess.run([zarnel, "convert", "input/" + os.path.basename(legacy), "-o",
                            converted], cwd=os.path.join(ROOT, "examples"), check=True,
                           capture_output=True)
            models.append(converted)
        print("| model | rows | columns | quantity | worst relative difference | column, time (d) |")
        print("|---|---|---|---|---|---|")
        for path in models:
            worst, problems, rows = measure(zarnel, path, directory)
            name = os.path.basename(path)
            for p in problems:
                print(f"| {name} | PROBLEM: {p} |")
            kinds = {}
            for column, (w, where) in worst.items():
                if every:
                    print(f"| {name} | {rows} | | {column} | "
                          f"{'-' if w is None else f'{w:.1e}'} | {where} |")
                if w is None:
                    continue
                k = kind(column)
                if k not in kinds or w > kinds[k][0]:
                    kinds[k] = (w, column, where)
            for k in ["activities, groups", "transformations", "excretion rates",
                      "24-hour samples", "body"]:
                if k in kinds:
                    w, column, where = kinds[k]
                    print(f"| {name} | {rows} | {len(worst)} | {k} | {w:.1e} | "
                          f"{column}, {where:.6g} |")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
