#!/usr/bin/env python3
"""High-precision reference solutions for exact_solver_test.cpp.

Each case is a small linear compartment system dx/dt = K x with x(0) given;
its solution and integral come from mpmath's matrix exponential (Taylor
series with scaling and squaring, no shift) of the augmented matrix
[[K, 0], [I, 0]] at 300 significant digits, so that values down to 1e-300
keep far more than 10 correct digits. Written from the cases' definitions
alone, independent of the solver. (An eigendecomposition would fail here:
two sinks are a repeated eigenvalue 0.)

Prints one line per value: CASE TIME STATE AMOUNT INTEGRAL (40 digits).
The cases (also spelt out in the test):
  exchange_K   parent compartments A <-> B exchanging at K per day (1e6,
               1e8, 1e10) with B -> urine at 0.1 per day and a half-life of
               1 d; its daughter (half-life 1e-5 d) born where the parent
               decays, in compartments of the same exchange; states PA, PB,
               PU, DA, DB, DU; atoms, the parent's decay a transfer.
  tail         a chain 0 -> 1 -> ... -> 5 at rates 0.5, 1, 2, 3, 4 (5 keeps
               what it gets) followed to 1100 days: values down to 1e-239.
  gains        activities of a parent (0.3 per day) in a loop 0 <-> 1 at
               5 and 0.2 per day and of its daughter (40 per day), the
               daughter's states gaining 40 x the parent's activity.
"""
import concurrent.futures

import mpmath as mp

mp.mp.dps = 300
TIMES = ["1e-6", "1e-4", "0.01", "1", "10", "100", "1100"]


def exchange(k):
    lp = mp.log(2) / 1
    ld = mp.log(2) / mp.mpf("1e-5")
    n = 6
    K = mp.zeros(n, n)

    def link(f, t, r):
        K[t, f] += r
        K[f, f] -= r

    link(0, 1, k); link(1, 0, k); link(1, 2, mp.mpf("0.1"))
    link(3, 4, k); link(4, 3, k); link(4, 5, mp.mpf("0.1"))
    link(0, 3, lp); link(1, 4, lp)
    K[3, 3] -= ld; K[4, 4] -= ld
    x0 = mp.matrix([1, 0, 0, 0, 0, 0])
    return K, x0


def tail():
    rates = [mp.mpf(r) for r in ["0.5", "1", "2", "3", "4"]]
    K = mp.zeros(6, 6)
    for i, r in enumerate(rates):
        K[i + 1, i] += r
        K[i, i] -= r
    return K, mp.matrix([1, 0, 0, 0, 0, 0])


def gains():
    K = mp.zeros(4, 4)
    lp, ld = mp.mpf("0.3"), mp.mpf(40)
    K[1, 0] += 5; K[0, 0] -= 5; K[0, 1] += mp.mpf("0.2"); K[1, 1] -= mp.mpf("0.2")
    K[3, 2] += 5; K[2, 2] -= 5; K[2, 3] += mp.mpf("0.2"); K[3, 3] -= mp.mpf("0.2")
    K[0, 0] -= lp; K[1, 1] -= lp; K[2, 2] -= ld; K[3, 3] -= ld
    K[2, 0] += ld; K[3, 1] += ld
    return K, mp.matrix([1, 0, 0, 0])


def solve(name):
    if name.startswith("exchange_"):
        K, x0 = exchange(mp.mpf(name[len("exchange_"):]))
    else:
        K, x0 = {"tail": tail, "gains": gains}[name]()
    n = K.rows
    Z = mp.zeros(2 * n, 2 * n)
    for i in range(n):
        for j in range(n):
            Z[i, j] = K[i, j]
        Z[n + i, i] = 1
    lines = []
    for t in TIMES:
        E = mp.expm(Z * mp.mpf(t))
        for i in range(n):
            amount = sum(E[i, j] * x0[j] for j in range(n))
            integral = sum(E[n + i, j] * x0[j] for j in range(n))
            lines.append(f"{name} {t} {i} {mp.nstr(amount, 40)} {mp.nstr(integral, 40)}")
    return lines


def main():
    cases = ["exchange_1e6", "exchange_1e8", "exchange_1e10", "tail", "gains"]
    # The cases in parallel: the test waits for them.
    with concurrent.futures.ProcessPoolExecutor() as pool:
        for lines in pool.map(solve, cases):
            print("\n".join(lines))


if __name__ == "__main__":
    main()
