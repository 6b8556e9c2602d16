#!/usr/bin/env python3
"""Reference values for the uncertainty tests, computed here from the
models' equations alone with mpmath at 40 digits (no part of zarnel).

Prints one value per line, "NAME VALUE...", for the C++ tests to read:

percentile N T P LOW HIGH
    One compartment A -> Urine, rate k lognormal (median K0, GSD), a stable
    nuclide, 1 Bq at 0: A(t) = exp(-k t), decreasing in k. With N sets that
    take one probability in each stratum [i/N, (i+1)/N) (a Latin hypercube
    in one dimension; the first N = 2^m points of a digitally shifted
    Sobol sequence) the sorted probabilities satisfy u_(i) in
    [i/N, (i+1)/N), so the type-7 P-quantile of A(T) (index
    j = floor((N-1) P) between the j-th and (j+1)-th smallest values) lies
    in [A at k(q_high), A at k(q_low)] with q_high = (N-j)/N and
    q_low = (N-2-j)/N, k(q) = K0 GSD^PhiInverse(q).
mean T VALUE
    E[A(T)] over the lognormal k.
local COLUMN T PARAMETER VALUE
    d ln y / d ln k for the chain A -> B (k1), B -> Urine (k2) with decay
    (half-life HALF_LIFE d), 1 Bq into A at 0; by mpmath's numerical
    derivative of the closed form.
sobol PARAMETER FIRST TOTAL
    First-order and total Sobol indices of y = a exp(-(k1 + k2) T_SOBOL)
    (one compartment with two outflows, a stable nuclide, an acute intake
    of a), k1 lognormal, k2 uniform, a triangular, all independent: y is a
    product of independent factors g_j, so V = prod E[g^2] - prod E[g]^2,
    V_j = Var(g_j) prod_{i != j} E[g_i]^2 and
    V_Tj = V - E[g_j]^2 (prod_{i != j} E[g_i^2] - prod_{i != j} E[g_i]^2).
"""
import math

import mpmath as mp

mp.mp.dps = 40

# The percentile model (see sampling_test.cpp).
K0 = mp.mpf("0.2")
GSD = mp.mpf(2)
TIMES = [1, 3, 10]
PROBABILITIES = [0.025, 0.05, 0.25, 0.5, 0.75, 0.95, 0.975]


def rate_at(q):
    return K0 * GSD ** (mp.sqrt(2) * mp.erfinv(2 * mp.mpf(q) - 1))


for t in TIMES:
    for n in [1000, 1024]:
        for p in PROBABILITIES:
            j = math.floor((n - 1) * p)  # the same double arithmetic as the program's
            high_q = mp.mpf(n - j) / n
            low_q = mp.mpf(n - 2 - j) / n
            low = mp.exp(-rate_at(high_q) * t)
            high = mp.exp(-rate_at(low_q) * t)
            print("percentile", n, t, p, mp.nstr(low, 20), mp.nstr(high, 20))
    # E[exp(-k t)] with ln k normal: an integral over the standard normal.
    # Beyond 12 standard deviations the weight is below 1e-32.
    mean = mp.quad(lambda z: mp.exp(-K0 * GSD ** z * t) * mp.npdf(z), mp.linspace(-12, 12, 9))
    print("mean", t, mp.nstr(mean, 20))

# The chain for the local sensitivities (see sensitivity_test.cpp).
K1 = mp.mpf("0.5")
K2 = mp.mpf("0.05")
HALF_LIFE = mp.mpf(30)
LAMBDA = mp.log(2) / HALF_LIFE


def chain(column, t, k1, k2):
    a = mp.exp(-(k1 + LAMBDA) * t)
    b = k1 / (k2 - k1) * (mp.exp(-(k1 + LAMBDA) * t) - mp.exp(-(k2 + LAMBDA) * t))
    return {"A": a, "B": b, "body": a + b}[column]


for column in ["A", "B", "body"]:
    for t in [1, 10, 100]:
        for name in ["k1", "k2"]:
            def log_y(log_k):
                k = mp.exp(log_k)
                return mp.log(chain(column, t, k if name == "k1" else K1, k if name == "k2" else K2))

            k = K1 if name == "k1" else K2
            print("local", column, t, name, mp.nstr(mp.diff(log_y, mp.log(k)), 20))

# The product model for the Sobol indices (see sensitivity_test.cpp).
T_SOBOL = 10
K1_MEDIAN, K1_GSD = mp.mpf("0.1"), mp.mpf("1.5")
K2_LOW, K2_HIGH = mp.mpf("0.05"), mp.mpf("0.2")
A_LOW, A_MODE, A_HIGH = mp.mpf("0.5"), mp.mpf(1), mp.mpf(2)


def lognormal_moment(s):
    """E[exp(-s k1 T)] for k1 lognormal."""
    return mp.quad(
        lambda z: mp.exp(-s * K1_MEDIAN * K1_GSD ** z * T_SOBOL) * mp.npdf(z),
        mp.linspace(-12, 12, 9),
    )


def uniform_moment(s):
    """E[exp(-s k2 T)] for k2 uniform."""
    c = s * T_SOBOL
    return (mp.exp(-c * K2_LOW) - mp.exp(-c * K2_HIGH)) / (c * (K2_HIGH - K2_LOW))


a, m, b = A_LOW, A_MODE, A_HIGH
moments = {
    "k1": (lognormal_moment(1), lognormal_moment(2)),
    "k2": (uniform_moment(1), uniform_moment(2)),
    "amount": ((a + m + b) / 3, (a * a + m * m + b * b + a * m + a * b + m * b) / 6),
}
names = list(moments)
product_first = mp.fprod(moments[n][0] ** 2 for n in names)
product_second = mp.fprod(moments[n][1] for n in names)
variance = product_second - product_first
for n in names:
    first, second = moments[n]
    others_first = mp.fprod(moments[o][0] ** 2 for o in names if o != n)
    others_second = mp.fprod(moments[o][1] for o in names if o != n)
    v_first = (second - first ** 2) * others_first
    v_total = variance - first ** 2 * (others_second - others_first)
    print("sobol", n, mp.nstr(v_first / variance, 20), mp.nstr(v_total / variance, 20))
