#!/usr/bin/env python3
"""zarnel fit against a maximum-likelihood fit computed here, independently.

Each case writes a small model and measurements made up from it with
lognormal scatter (fixed seeds), runs `zarnel fit MODEL DATA --json FILE`,
and compares the JSON with the same fit done here: the model's responses
from scipy's matrix exponential of the rate matrix (with the decay), the
likelihood of the IDEAS measurement model (lognormal about the prediction,
results below the detection limit through the normal distribution
function), its maximum and its profiles by scipy's scalar minimisers and
Brent's root finder, the chi-square test by scipy.stats. Nothing is taken
from zarnel's solver or optimiser.

    fit_reference_test.py ZARNEL
"""
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import optimize, stats
from scipy.linalg import expm

ZARNEL = sys.argv[1]
# Half the 95 % quantile of chi-square with one degree of freedom.
RISE = stats.chi2.ppf(0.95, 1) / 2
FAILURES = []


def check(name, got, want, rtol=0.0, atol=0.0):
    ok = abs(got - want) <= atol + rtol * abs(want)
    print(f"{'ok  ' if ok else 'FAIL'} {name}: zarnel {got!r}, reference {want!r}")
    if not ok:
        FAILURES.append(name)


class Model:
    """One nuclide: compartments, sinks, transfers [from, to, rate], half-life."""

    def __init__(self, name, half_life_d, compartments, sinks, transfers):
        self.name, self.half_life_d = name, half_life_d
        self.compartments, self.sinks, self.transfers = compartments, sinks, transfers
        n = len(compartments)
        lam = math.log(2) / half_life_d
        k = np.zeros((n, n))
        for a, b, rate in transfers:
            i, j = compartments.index(a), compartments.index(b)
            k[j, i] += rate
            k[i, i] -= rate
        for i, c in enumerate(compartments):
            if c not in sinks:
                k[i, i] -= lam  # sinks keep what they received
        self.k = k

    def state(self, s, into, duration=None):
        """Activities s days after a unit intake into `into` (acute, or
        1 Bq/d over `duration` days)."""
        n = len(self.compartments)
        e = np.zeros(n)
        e[self.compartments.index(into)] = 1.0
        if s <= 0:
            return np.zeros(n)
        if duration is None:
            return expm(self.k * s) @ e
        # A constant source: the augmented system [x; 1] with dx/dt = K x + e.
        a = np.zeros((n + 1, n + 1))
        a[:n, :n] = self.k
        a[:n, n] = e
        on = min(s, duration)
        x = expm(a * on) @ np.append(np.zeros(n), 1.0)
        return expm(self.k * (s - on)) @ x[:n]

    def sample(self, s, into, duration=None):
        """The activity in the urine collected during (s - 1, s], at s: what
        is excreted keeps decaying in the bottle. From the body at the start
        of the collection (or of the intake), with an empty bottle."""
        n = len(self.compartments)
        if s <= 0:
            return 0.0
        u = self.compartments.index("Urine")
        start = max(s - 1, 0.0)
        kw = self.k.copy()
        kw[u, u] -= math.log(2) / self.half_life_d  # the bottle decays
        e = np.zeros(n)
        e[self.compartments.index(into)] = 1.0
        if duration is None:
            x = expm(self.k * start) @ e
            x[u] = 0.0
            return (expm(kw * (s - start)) @ x)[u]
        x = self.state(start, into, duration)
        x[u] = 0.0
        on = max(min(s, duration) - start, 0.0)
        if on > 0:
            a = np.zeros((n + 1, n + 1))
            a[:n, :n] = kw
            a[:n, n] = e
            x = (expm(a * on) @ np.append(x, 1.0))[:n]
        return (expm(kw * (s - start - on)) @ x)[u]

    def value(self, quantity, s, into, duration=None):
        part = quantity.split(":", 1)[1]
        if part == "body":
            x = self.state(s, into, duration)
            return sum(x[i] for i, c in enumerate(self.compartments) if c not in self.sinks)
        if part == "urine_24h":
            return self.sample(s, into, duration)
        return self.state(s, into, duration)[self.compartments.index(part)]

    def toml(self, intakes):
        lines = [f'[[nuclide]]', f'name = "{self.name}"', f"half_life_d = {self.half_life_d}",
                 "compartments = [" + ", ".join(f'"{c}"' for c in self.compartments) + "]",
                 "excretion = [" + ", ".join(f'"{c}"' for c in self.sinks) + "]",
                 "transfers = [" + ", ".join(f'["{a}", "{b}", {r}]' for a, b, r in self.transfers)
                 + "]"]
        for intake in intakes:
            lines += ["[[intake]]", f'nuclide = "{self.name}"'] + intake
        lines += ["[output]", "times_d = [1]"]
        return "\n".join(lines) + "\n"


def neg_log_likelihood(data, predictions):
    total = 0.0
    for (t, q, value, below, sf), p in zip(data, predictions):
        s = math.log(sf)
        if p <= 0:
            if not below:
                return math.inf
            continue
        if below:
            total -= stats.norm.logcdf((math.log(value) - math.log(p)) / s)
        else:
            z = (math.log(value) - math.log(p)) / s
            total += math.log(value) + math.log(s) + 0.5 * math.log(2 * math.pi) + 0.5 * z * z
    return total


def chi2_of(data, predictions):
    return sum(((math.log(v) - math.log(p)) / math.log(sf)) ** 2
               for (t, q, v, below, sf), p in zip(data, predictions) if not below)


def scatter(rng, truth, sf):
    return truth * math.exp(rng.normal(0.0, math.log(sf)))


def run_zarnel(directory, model_text, data, expect_status):
    model = os.path.join(directory, "model.toml")
    csv = os.path.join(directory, "data.csv")
    out = os.path.join(directory, "fit.json")
    with open(model, "w") as f:
        f.write(model_text)
    with open(csv, "w") as f:
        f.write("time_d,quantity,value,sf\n")
        for t, q, v, below, sf in data:
            f.write(f"{t!r},{q},{'<' if below else ''}{v!r},{sf!r}\n")
    run = subprocess.run([ZARNEL, "fit", model, csv, "--json", out], capture_output=True,
                         text=True)
    if run.returncode != expect_status:
        FAILURES.append(f"status {run.returncode}, expected {expect_status}")
        print(run.stdout, run.stderr)
        return None
    with open(out) as f:
        return json.load(f)


def profile_bounds(profile, best_u, minimum):
    """The roots of profile(u) = minimum + RISE on each side of best_u."""
    level = minimum + RISE
    f = lambda u: profile(u) - level
    step = 0.5
    while f(best_u + step) < 0:
        step *= 2
    high = optimize.brentq(f, best_u, best_u + step, xtol=1e-13, rtol=1e-15)
    step = 0.5
    while f(best_u - step) < 0:
        step *= 2
    low = optimize.brentq(f, best_u - step, best_u, xtol=1e-13, rtol=1e-15)
    return math.exp(low), math.exp(high)


def check_common(name, got, data, predictions, parameters, minimum):
    chi2 = chi2_of(data, predictions)
    detected = sum(1 for d in data if not d[3])
    dof = detected - parameters
    p = stats.chi2.sf(chi2, dof)
    check(f"{name}: chi2", got["chi2"], chi2, rtol=1e-6, atol=1e-9)
    check(f"{name}: dof", got["dof"], dof)
    check(f"{name}: p", got["p_value"], p, rtol=1e-5, atol=1e-12)
    check(f"{name}: accepted", got["accepted"], bool(p >= 0.05))
    check(f"{name}: -ln L", got["neg_log_likelihood"], minimum, rtol=1e-9, atol=1e-9)


# One compartment and urine; body counts, two of them below the detection
# limit: the censored terms move the estimate off the closed form.
def case_censored(directory):
    model = Model("Cs-137", 11019, ["Body", "Urine"], ["Urine"], [["Body", "Urine", 0.0063]])
    rng = np.random.RandomState(20240601)
    intake = 4.0e4
    data = []
    for t in [2, 10, 30, 60, 100, 150, 200, 300]:
        data.append((float(t), "Cs-137:body", scatter(rng, intake * model.value("Cs-137:body", t, "Body"), 1.2), False, 1.2))
    # Two limits: one near the curve, one that cuts into it.
    data.append((400.0, "Cs-137:body", 3.5e3, True, 1.2))
    data.append((500.0, "Cs-137:body", 1.2e3, True, 1.2))
    got = run_zarnel(directory, model.toml([['into = { Body = 1 }', 'amount = "fit"']]), data, 0)
    if got is None:
        return
    unit = [model.value(q, t, "Body") for t, q, *_ in data]
    nll = lambda u: neg_log_likelihood(data, [math.exp(u) * m for m in unit])
    best = optimize.minimize_scalar(nll, bracket=(math.log(intake) - 1, math.log(intake) + 1),
                                    tol=1e-14)
    low, high = profile_bounds(nll, best.x, best.fun)
    check("censored: estimate", got["intakes"][0]["estimate"], math.exp(best.x), rtol=1e-6)
    check("censored: low", got["intakes"][0]["ci95"][0], low, rtol=1e-7)
    check("censored: high", got["intakes"][0]["ci95"][1], high, rtol=1e-7)
    check_common("censored", got, data, [math.exp(best.x) * m for m in unit], 1, best.fun)


# Two unknown intakes (acute at 0, constant over days 40..140) and a known
# one (acute, 800 Bq at day 20); whole-body counts and 24-hour urine.
def case_two_intakes(directory):
    model = Model("Cs-137", 11019, ["Blood", "Tissue", "Urine"], ["Urine"],
                  [["Blood", "Tissue", 2.0], ["Blood", "Urine", 0.5], ["Tissue", "Blood", 0.01]])
    rng = np.random.RandomState(77)
    acute, rate, known = 2.0e4, 150.0, 800.0
    def predictions_of(a, r, points):
        return [a * model.value(q, t, "Blood") + r * model.value(q, t - 40, "Blood", 100)
                + known * model.value(q, t - 20, "Blood") for t, q in points]
    points = [(t, q) for t in [5, 15, 30, 50, 80, 120, 160, 220] for q in ["Cs-137:body", "Cs-137:urine_24h"]]
    truth = predictions_of(acute, rate, points)
    data = [(float(t), q, scatter(rng, p, 1.4), False, 1.4) for (t, q), p in zip(points, truth)]
    text = model.toml([['into = { Blood = 1 }', 'amount = "fit"', 'at_d = 0'],
                       ['into = { Blood = 1 }', 'amount = 800', 'at_d = 20'],
                       ['into = { Blood = 1 }', 'rate_per_d = "fit"', 'from_d = 40', 'to_d = 140']])
    got = run_zarnel(directory, text, data, 0)
    if got is None:
        return
    ua = [model.value(q, t, "Blood") for t, q in points]
    ur = [model.value(q, t - 40, "Blood", 100) for t, q in points]
    uk = [known * model.value(q, t - 20, "Blood") for t, q in points]
    def nll(x):
        return neg_log_likelihood(data, [math.exp(x[0]) * a + math.exp(x[1]) * r + k
                                         for a, r, k in zip(ua, ur, uk)])
    start = [math.log(acute), math.log(rate)]
    best = optimize.minimize(nll, start, method="Nelder-Mead",
                             options={"xatol": 1e-12, "fatol": 1e-14, "maxiter": 20000})
    best = optimize.minimize(nll, best.x, method="BFGS", options={"gtol": 1e-10})
    def profile(k):
        def p(u):
            inner = lambda v: nll([u, v] if k == 0 else [v, u])
            return optimize.minimize_scalar(inner, bracket=(best.x[1 - k] - 1, best.x[1 - k] + 1),
                                            tol=1e-13).fun
        return p
    for k, label in [(0, "acute"), (1, "constant")]:
        low, high = profile_bounds(profile(k), best.x[k], best.fun)
        check(f"two intakes: {label} estimate", got["intakes"][k]["estimate"], math.exp(best.x[k]), rtol=2e-6)
        check(f"two intakes: {label} low", got["intakes"][k]["ci95"][0], low, rtol=1e-6)
        check(f"two intakes: {label} high", got["intakes"][k]["ci95"][1], high, rtol=1e-6)
    check("two intakes: kinds", got["intakes"][1]["kind"] == "constant", True)
    check_common("two intakes", got, data,
                 [math.exp(best.x[0]) * a + math.exp(best.x[1]) * r + k for a, r, k in zip(ua, ur, uk)],
                 2, best.fun)


# An acute intake at an unknown time in [-20, 0]: fast blood clearance seen
# in 24-hour urine and a slower whole-body retention fix the time.
def case_unknown_time(directory):
    model = Model("I-131", 8.02, ["Blood", "Thyroid", "Urine"], ["Urine"],
                  [["Blood", "Thyroid", 0.83], ["Blood", "Urine", 1.94], ["Thyroid", "Blood", 0.0087]])
    rng = np.random.RandomState(4242)
    intake, tau = 6.0e4, -3.3
    points = [(t, q) for t in [0.5, 1, 2, 3, 5, 8, 12] for q in ["I-131:urine_24h", "I-131:Thyroid"]]
    data = [(float(t), q, scatter(rng, intake * model.value(q, t - tau, "Blood"), 1.15), False, 1.15)
            for t, q in points]
    text = model.toml([['into = { Blood = 1 }', 'amount = "fit"', 'at_d = { from_d = -20, to_d = 0 }']])
    got = run_zarnel(directory, text, data, 0)
    if got is None:
        return
    def unit(time):
        return [model.value(q, t - time, "Blood") for t, q in points]
    def nll(u, time):
        return neg_log_likelihood(data, [math.exp(u) * m for m in unit(time)])
    def best_u(time):
        return optimize.minimize_scalar(lambda u: nll(u, time), bracket=(math.log(intake) - 1, math.log(intake) + 1), tol=1e-13)
    profile = lambda time: best_u(time).fun
    grid = np.linspace(-20, 0, 201)
    values = [profile(x) for x in grid]
    k = int(np.argmin(values))
    found = optimize.minimize_scalar(profile, bounds=(grid[max(k - 1, 0)], grid[min(k + 1, 200)]),
                                     method="bounded", options={"xatol": 1e-9})
    tau_hat, minimum = found.x, found.fun
    u_hat = best_u(tau_hat).x
    level = minimum + RISE
    inside = [x for x, v in zip(grid, values) if v <= level]
    def crossing(a, b):
        return optimize.brentq(lambda x: profile(x) - level, a, b, xtol=1e-10)
    t_low = -20.0 if inside[0] == -20 else crossing(inside[0] - 0.1, inside[0])
    t_high = 0.0 if inside[-1] == 0 else crossing(inside[-1], inside[-1] + 0.1)
    # zarnel narrows the time to 1e-6 of the window (20 d) and the ends of its
    # range to 1e-5 of it, then interpolates.
    check("unknown time: time", got["intake_time_d"], tau_hat, atol=4e-5)
    check("unknown time: time low", got["intake_time_ci95"][0], t_low, atol=4e-5)
    check("unknown time: time high", got["intake_time_ci95"][1], t_high, atol=4e-5)
    check("unknown time: estimate", got["intakes"][0]["estimate"], math.exp(u_hat), rtol=1e-5)
    # The intake's profile with the time re-estimated in its range.
    def intake_profile(u):
        times = np.linspace(t_low, t_high, 81)
        vals = [nll(u, x) for x in times]
        j = int(np.argmin(vals))
        refined = optimize.minimize_scalar(lambda x: nll(u, x),
                                           bounds=(times[max(j - 1, 0)], times[min(j + 1, 80)]),
                                           method="bounded", options={"xatol": 1e-10})
        return min(refined.fun, vals[j])
    low, high = profile_bounds(intake_profile, u_hat, minimum)
    check("unknown time: low", got["intakes"][0]["ci95"][0], low, rtol=1e-6)
    check("unknown time: high", got["intakes"][0]["ci95"][1], high, rtol=1e-6)
    check_common("unknown time", got, data, [math.exp(u_hat) * m for m in unit(tau_hat)], 2, minimum)


# Data scattered far more than their SF says: the fit must be rejected
# (status 3, "accepted": false) with the p-value of chi-square.
def case_rejected(directory):
    model = Model("H-3", 4500, ["Body", "Urine"], ["Urine"], [["Body", "Urine", 0.0693]])
    rng = np.random.RandomState(99)
    data = [(float(t), "H-3:urine_24h",
             scatter(rng, 1e6 * model.value("H-3:urine_24h", t, "Body"), 2.5), False, 1.1)
            for t in [1, 3, 7, 10, 14, 21, 28, 35]]
    got = run_zarnel(directory, model.toml([['into = { Body = 1 }', 'amount = "fit"']]), data, 3)
    if got is None:
        return
    unit = [model.value(q, t, "Body") for t, q, *_ in data]
    w = [1 / math.log(sf) ** 2 for *_, sf in data]
    # The closed form of one intake with every value detected.
    u = sum(wi * math.log(v / m) for wi, (t, q, v, b, sf), m in zip(w, data, unit)) / sum(w)
    predictions = [math.exp(u) * m for m in unit]
    check("rejected: estimate", got["intakes"][0]["estimate"], math.exp(u), rtol=1e-12)
    check_common("rejected", got, data, predictions, 1, neg_log_likelihood(data, predictions))
    check("rejected: p below 0.05", got["p_value"] < 0.05, True)


with tempfile.TemporaryDirectory() as directory:
    for case in [case_censored, case_two_intakes, case_unknown_time, case_rejected]:
        case(directory)
if FAILURES:
    print("failed:", ", ".join(FAILURES))
    sys.exit(1)
