#!/usr/bin/env python3
"""Writes the large benchmark models as TOML model files.

    python3 bench/large_models.py DIR

DIR/chain_10x40.toml, chain_10x150.toml: a decay chain of 10 nuclides
(branching 1, half-lives 1000 d / (k + 1)), each with the same compartments:
a line of M - 2 compartments (rates 10 down to 0.01 per day, times 1 + 0.1 k
for nuclide k) with every fifth returning 30 % of its rate to the first, a
slow store returning to the first at 0.001 per day, and a urine sink fed by
the first at 0.5 per day. Daughters are born where their parent is.

DIR/random_1000.toml, random_3000.toml: one nuclide (half-life 10,000 d) of
N compartments, two of them sinks (Urine, Feces). Each body compartment
transfers to two compartments among the next 40 and, with probability
0.3, back to one of the previous 20, which closes loops; compartments
near the end transfer to the sinks. Rates log-uniform over 1e-4 .. 1e3
per day (fixed seed).

Every model has an acute intake of 1 Bq into its first compartment and
200 output times from 0.01 d to 50 years (18262.5 d), evenly spaced in
the logarithm.
"""
import math
import os
import random
import sys

FIRST = 0.01
LAST = 18262.5
TIMES = 200


def times():
    return [FIRST * (LAST / FIRST) ** (k / (TIMES - 1)) for k in range(TIMES)]


def number(x):
    return repr(float(x))


def output_section():
    text = "[output]\ntimes_d = [\n"
    values = times()
    for k in range(0, len(values), 6):
        text += "  " + ", ".join(number(t) for t in values[k:k + 6]) + ",\n"
    return text + "]\n"


def chain(nuclides, compartments):
    lines = [f"title = \"Benchmark chain of {nuclides} nuclides x {compartments} compartments\"", ""]
    last = compartments - 2  # the slow store
    names = [f"C{c}" for c in range(compartments - 1)] + ["Urine"]
    for k in range(nuclides):
        lines.append("[[nuclide]]")
        lines.append(f"name = \"N{k}\"")
        lines.append(f"half_life_d = {number(1000.0 / (k + 1))}")
        if k + 1 < nuclides:
            lines.append(f"daughters = [{{ name = \"N{k + 1}\", branching = 1.0 }}]")
        lines.append("compartments = [" + ", ".join(f"\"{n}\"" for n in names) + "]")
        lines.append("excretion = [\"Urine\"]")
        transfers = []
        for c in range(last):
            rate = 10.0 ** (1.0 - 3.0 * c / last) * (1 + 0.1 * k)
            transfers.append((c, c + 1, rate))
            if c % 5 == 4:
                transfers.append((c, 0, 0.3 * rate))
        transfers.append((last, 0, 0.001))
        transfers.append((0, compartments - 1, 0.5))
        lines.append("transfers = [")
        for f, t, r in transfers:
            lines.append(f"  [\"{names[f]}\", \"{names[t]}\", {number(r)}],")
        lines.append("]")
        lines.append("")
    lines += ["[[intake]]", "nuclide = \"N0\"", "into = { C0 = 1.0 }", "amount = 1.0", ""]
    return "\n".join(lines) + "\n" + output_section()


def random_model(size, seed):
    rng = random.Random(seed)
    body = size - 2
    names = [f"S{i}" for i in range(body)] + ["Urine", "Feces"]

    def rate():
        return 10.0 ** rng.uniform(-4.0, 3.0)

    transfers = {}
    for i in range(body):
        targets = set()
        while len(targets) < 2:
            j = i + rng.randint(1, 40)
            targets.add(j if j < body else body + rng.randint(0, 1))
        if i >= 1 and rng.random() < 0.3:
            targets.add(max(0, i - rng.randint(1, 20)))
        for j in sorted(targets):
            transfers[(i, j)] = rate()
    lines = [f"title = \"Benchmark random sparse model of {size} compartments with loops\"", ""]
    lines += ["[[nuclide]]", "name = \"R\"", "half_life_d = 10000.0",
              "compartments = ["]
    for k in range(0, size, 10):
        lines.append("  " + ", ".join(f"\"{n}\"" for n in names[k:k + 10]) + ",")
    lines += ["]", "excretion = [\"Urine\", \"Feces\"]", "transfers = ["]
    for (f, t), r in sorted(transfers.items()):
        lines.append(f"  [\"{names[f]}\", \"{names[t]}\", {number(r)}],")
    lines += ["]", "", "[[intake]]", "nuclide = \"R\"", "into = { S0 = 1.0 }", "amount = 1.0", ""]
    return "\n".join(lines) + "\n" + output_section()


MODELS = {
    "chain_10x40.toml": lambda: chain(10, 40),
    "chain_10x150.toml": lambda: chain(10, 150),
    "random_1000.toml": lambda: random_model(1000, 1000),
    "random_3000.toml": lambda: random_model(3000, 3000),
}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: large_models.py DIR")
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, make in MODELS.items():
        path = os.path.join(sys.argv[1], name)
        text = make()
        if os.path.exists(path) and open(path).read() == text:
            continue
        with open(path + ".tmp", "w") as f:
            f.write(text)
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
