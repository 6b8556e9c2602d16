#!/usr/bin/env python3
"""Makes up the measurements of the zarnel fit examples.

For each example, the model is solved with `zarnel solve` for a true intake
(the "fit" amount replaced by it, a time window by the true time), and each
measurement is the model's value scattered lognormally with its SF (and
counting_sd), with a fixed seed; a value below the row's detection limit is
written as "<LIMIT". The seed and the true intake stand as comment lines at
the top of each CSV file. Only the result columns' names are used, so the
data can be made again whenever the model's results change:

    python3 examples/fit/make_data.py build/zarnel
"""
import csv
import math
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# name: model file, true intake (Bq) and time (d), seed, measurements as
# (time_d, quantity, sf, counting_sd, detection limit or None).
EXAMPLES = {
    "hto_urine": {
        "intake": 2.0e6, "time": 0.0, "seed": 3,
        "rows": [(t, "H-3:urine_24h", 1.2, 0.02, None)
                 for t in [1, 2, 3, 5, 7, 10, 14, 21, 28, 42, 56]],
    },
    "cs137_whole_body": {
        "intake": 6.0e3, "time": 0.0, "seed": 137,
        "rows": [(t, "Cs-137:body", 1.2, sd, 100.0)
                 for t, sd in [(2, 0.03), (7, 0.03), (14, 0.04), (30, 0.05), (60, 0.06),
                               (100, 0.08), (150, 0.1), (250, 0.15), (350, 0.2), (500, 0.3)]],
    },
    "i131_unknown_time": {
        "intake": 1.5e5, "time": -4.3, "seed": 131,
        "rows": [(t, "I-131:Thyroid", 1.2, 0.05, None) for t in [0, 1, 2, 4, 7, 10, 14]]
                + [(t, "I-131:urine_24h", 1.8, 0.05, None) for t in [1, 2, 3, 5, 8]],
    },
}


def truth_model(text, intake, times):
    """The model with the true intake at 0 and the output times `times`."""
    text = text.replace('amount = "fit"', f"amount = {intake!r}")
    text = re.sub(r"at_d = \{[^}]*\}", "at_d = 0", text)
    text = text[:text.index("[output]")]
    return text + "[output]\ntimes_d = [" + ", ".join(repr(t) for t in times) + "]\n"


def main():
    zarnel = os.path.abspath(sys.argv[1])
    for name, example in EXAMPLES.items():
        with open(os.path.join(HERE, name + ".toml")) as f:
            model = f.read()
        # Times after the intake; the model has no time of its own.
        after = sorted({t - example["time"] for t, *_ in example["rows"]})
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "truth.toml")
            with open(path, "w") as f:
                f.write(truth_model(model, example["intake"], after))
            subprocess.run([zarnel, "solve", path, "-o", os.path.join(work, "truth.csv")],
                           check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(work, "truth.csv")) as f:
                table = {float(row["time_d"]): row for row in csv.DictReader(f)}
        rng = random.Random(example["seed"])
        lines = [
            f"# Made up by make_data.py: {name}.toml solved for an intake of "
            f"{example['intake']!r} Bq at {example['time']!r} d,",
            f"# each value scattered lognormally with its SF and counting_sd (seed {example['seed']}).",
            "time_d,quantity,value,sf,counting_sd",
        ]
        for t, quantity, sf, sd, limit in example["rows"]:
            prediction = float(table[t - example["time"]][quantity])
            log_sf = math.sqrt(math.log(1 + sd * sd) + math.log(sf) ** 2)
            value = prediction * math.exp(rng.gauss(0.0, log_sf))
            shown = f"<{limit!r}" if limit is not None and value < limit else f"{value:.4g}"
            lines.append(f"{t!r},{quantity},{shown},{sf!r},{sd!r}")
        with open(os.path.join(HERE, name + ".csv"), "w") as f:
            f.write("\n".join(lines) + "\n")
        print(f"wrote {name}.csv")


if __name__ == "__main__":
    main()
