#!/usr/bin/env python3
"""Every column of `zarnel solve` against an independent solution at 50
digits (chain_reference.py, mpmath), for models that stress it:

  exchange_K  a parent whose compartments A <-> B exchange at K per day (1e6,
              1e8, 1e10), B -> Urine at 0.1 per day, half-life 1 d; its
              daughter (half-life 1e-5 d) born where the parent decays, in
              compartments of the same exchange with their own urine.
  sr90        the Sr-90 example (examples/models/sr90_y90_ingestion.toml):
              24-hour samples from 1 down to 1e-80 and below.
  mixed       a constant intake that starts and stops inside collections, an
              acute intake in the middle of one, branching to a daughter that
              has faeces but no urine sink (its urine sample is all grown in
              the bottle), a daughter born into a compartment of another
              name, a weighted group, and a stable tracer (no U columns).

Each column must agree to 1e-9 relative wherever the reference is above
1e-250 (a 0 there fails), and have exactly the reference's columns.

    chain_columns_test.py ZARNEL
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chain_reference  # noqa: E402

ZARNEL = sys.argv[1]
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOLERANCE = 1e-9


def exchange(k):
    return f"""
[[nuclide]]
name = "P"
half_life_d = 1
daughters = [{{ name = "D", branching = 1 }}]
compartments = ["A", "B", "Urine"]
excretion = ["Urine"]
transfers = [["A", "B", {k}], ["B", "A", {k}], ["B", "Urine", 0.1]]

[[nuclide]]
name = "D"
half_life_d = 1e-5
compartments = ["A", "B", "Urine"]
excretion = ["Urine"]
transfers = [["A", "B", {k}], ["B", "A", {k}], ["B", "Urine", 0.1]]

[[intake]]
nuclide = "P"
into = {{ A = 1 }}
amount = 1

[output]
times_d = [1e-6, 1e-4, 0.01, 0.5, 1, 1.5, 2, 10, 100, 1100]
"""


MIXED = """
[[nuclide]]
name = "P"
half_life_d = 6
daughters = [{ name = "D", branching = 0.7 }]
compartments = ["Gut", "Blood", "Liver", "Bladder", "Urine", "Feces"]
excretion = ["Urine", "Feces"]
transfers = [["Gut", "Blood", 2], ["Gut", "Feces", 0.5], ["Blood", "Liver", 0.8],
             ["Liver", "Blood", 0.05], ["Blood", "Bladder", 1.5], ["Bladder", "Urine", 12],
             ["Liver", "Gut", 0.02]]

[[nuclide]]
name = "D"
half_life_d = 0.8
compartments = ["Blood", "Liver", "Rest", "Feces"]
excretion = ["Feces"]
transfers = [["Blood", "Liver", 3], ["Liver", "Rest", 0.4], ["Rest", "Feces", 0.9],
             ["Blood", "Rest", 1]]
born_in = { Gut = "Rest", Bladder = "Blood" }

[[nuclide]]
name = "Tracer"
stable = true
compartments = ["Blood", "Liver", "Urine"]
excretion = ["Urine"]
transfers = [["Blood", "Liver", 0.3], ["Liver", "Blood", 0.1], ["Blood", "Urine", 2]]

[[intake]]
nuclide = "P"
into = { Gut = 1 }
amount = 1000

[[intake]]
nuclide = "P"
into = { Blood = 0.25, Gut = 0.75 }
amount = 50
at_d = 2.5

[[intake]]
nuclide = "P"
into = { Gut = 1 }
rate_per_d = 20
from_d = 0.3
to_d = 40.5

[[intake]]
nuclide = "Tracer"
into = { Blood = 1 }
amount = 3

[output]
times_d = [0.2, 0.4, 1, 2, 2.7, 3, 3.5, 40.8, 41, 41.6, 100, 365, 3000]
groups = { LiverContent = { Liver = 1.0, Blood = 0.1 }, Excreta = ["Urine", "Feces"] }
"""


def case(name, text=None, path=None):
    with tempfile.TemporaryDirectory() as directory:
        if path is None:
            path = os.path.join(directory, name + ".toml")
            with open(path, "w") as f:
                f.write(text)
        out = os.path.join(directory, name + ".csv")
        run = subprocess.run([ZARNEL, "solve", path, "-o", out], capture_output=True, text=True)
        if run.returncode not in (0, 3):
            return [f"{name}: zarnel solve ended with {run.returncode}: {run.stderr}"]
        header, rows = chain_reference.read_csv(out)
        model = chain_reference.Model(path)
    table = chain_reference.reference_table(model, [row[0] for row in rows[1:]])
    worst, problems = chain_reference.compare(header, rows, table)
    failures = [f"{name}: {p}" for p in problems]
    for column, (w, where) in worst.items():
        shown = "-" if w is None else f"{w:.1e}"
        print(f"{name:14s} {column:26s} {shown:>8s}  at {where}")
        if w is not None and not w <= TOLERANCE:
            failures.append(f"{name}: {column} off by {w:.3g} at {where} d")
    return failures


def main():
    failures = []
    for k in ["1e6", "1e8", "1e10"]:
        failures += case("exchange_" + k, exchange(k))
    failures += case("sr90", path=os.path.join(SOURCE, "examples/models/sr90_y90_ingestion.toml"))
    failures += case("mixed", MIXED)
    for failure in failures:
        print("FAIL", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
