#!/usr/bin/env python3
"""Compares result CSV files with a reference, column by column.

    python3 bench/compare_csv.py REFERENCE.csv RESULT.csv [RESULT.csv ...]

For each result, over the columns it shares with the reference (activities
NUCLIDE:COMPARTMENT and transformations NUCLIDE:U:COMPARTMENT) and every
row: "rel" is the largest relative difference among values of at least
1e-12 of the largest value of their kind (activity or transformations) in
that row; "all" the largest among every value whose reference is above
1e-250. Prints one line per result: FILE rel=... all=...
"""
import csv
import sys
from decimal import Decimal


def read(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def main():
    ref_names, ref_rows = read(sys.argv[1])
    for path in sys.argv[2:]:
        names, rows = read(path)
        where = {n: k for k, n in enumerate(names)}
        shared = [(k, where[n], ":U:" in n) for k, n in enumerate(ref_names) if k > 0 and n in where]
        if len(rows) != len(ref_rows):
            print(f"{path} rows={len(rows)} expected={len(ref_rows)}")
            continue
        rel = Decimal(0)
        every = Decimal(0)
        for ref, got in zip(ref_rows, rows):
            values = [(Decimal(ref[r]), float(got[g]), u) for r, g, u in shared]
            largest = {False: max((v for v, _, u in values if not u), default=0),
                       True: max((v for v, _, u in values if u), default=0)}
            for want, have, u in values:
                if want == 0:
                    continue
                error = abs((Decimal(have) - want) / want)
                if want > Decimal("1e-250"):
                    every = max(every, error)
                if want >= Decimal("1e-12") * largest[u]:
                    rel = max(rel, error)
        print(f"{path} rel={float(rel):.2e} all={float(every):.2e}")


if __name__ == "__main__":
    main()
