#!/usr/bin/env python3
"""Independent calculation of the expected result files of the small model
in solver_test.cpp (SolveKinetics.SmallModelFilesByteForByte).

Written from the model's equations alone, in Python double precision: each
compartment is advanced in index order with the closed-form one-compartment
step, fed by the step integrals of its donors. Prints the .act, .u50 and .ext
rows with the row masks emulated by Python's %E formatting: a line naming
the file ("act", "u50", "ext"), then its rows. The test runs this script
and compares its rows with the program's.

Run:  python3 small_model_values.py [--steps]   (--steps: also the
compartments' activities after each step, to stderr)
"""
import sys
import math

dt_of = lambda n: 0.5 if n <= 2 else 1.0
names = ["ai", "blood", "ub_cont", "lli_cont", "feces", "urine"]
Ao = [1.0, 0.0, 0.0, 0.0, 0.0, 0.0]
Po = [0.0, 0.5, 0.0, 0.0, 0.0, 0.0]
# (from, to, rate per day)
transfers = [(0, 3, 100.0), (1, 2, 2.0), (2, 5, 12.0), (3, 4, 1.0), (3, 1, 0.2)]
decay = 0.06931471
ctout = 1.5
times = [0.5, 1.0, 1.2, 2.5]
excretion = {4, 5}

def step(A0, P0, lam, dt):
    c = lam * dt
    if c == 0:
        A = dt * P0 + A0
        I = ((P0 * 0.5) * dt + A0) * dt
    elif c < 2.328e-10:
        s = (1 - c * 0.5) * dt
        A = math.exp(-c) * A0 + s * P0
        I = s * A0 + ((P0 * 0.5) * dt) * dt
    elif c <= 50:
        q = P0 / lam
        e = math.exp(-c)
        A = e * (A0 - q) + q
        I = ((1 - e) * (A0 - q) + dt * P0) / lam
    else:
        q = P0 / lam
        A = q
        I = ((c - 1) * q + A0) / lam
    if A < 1e-25:
        A = 0.0
    return A, I

def field(x, decimals):
    text = "%.*E" % (decimals, x)
    return text if text.startswith("-") else " " + text

def rows(t, A, N):
    groups = A  # every compartment is its own group here
    body = sum(groups[:4])
    act = field(t, 2) + "".join(field(a, 4) for a in groups) + field(body, 4)
    u50 = field(t, 2) + "".join(field(n, 4) for n in N[:4])
    ext = field(t, 2) + field(12.0 * A[2], 4) + field(A[3], 4) + field(A[0], 4) + field(body, 4)
    return act, u50, ext

A = list(Ao)
I = [0.0] * 6
N = [0.0] * 6
t = 0.0
out = [rows(t, A, N)]
k = 0
n = 0
while True:
    n += 1
    dt = dt_of(n)
    t += dt
    for m in range(6):
        P = dt * Po[m] if ctout > t else 0.0
        for (d, to, r) in transfers:
            if to == m:
                P = I[d] * r + P
        P0 = P / dt
        if A[m] == 0 and P0 == 0:
            A[m], I[m] = 0.0, 0.0
        else:
            lam = 0.0 if m in excretion else decay
            for (frm, to, r) in transfers:
                if frm == m:
                    lam += r
            A[m], I[m] = step(A[m], P0, lam, dt)
        N[m] = I[m] * 86400 + N[m]
    if t > times[k] - 1e-5:
        out.append(rows(t, A, N))
        if "--steps" in sys.argv[1:]:
            print("step %d t=%g A=%s" % (n, t, ["%.9e" % a for a in A]), file=sys.stderr)
        k += 1
        if k >= len(times):
            break
for i, name in enumerate(["act", "u50", "ext"]):
    print(name)
    for r in out:
        print(r[i])
