#!/usr/bin/env python3
"""Independent high-precision solution of a TOML chain model, column by column.

Written from the model file's meaning alone (README, "Models of today"), not
from zarnel's code. The states count atoms (in Bq x d: activity over the
decay constant per day); a stable nuclide counts its amount as given. Each
nuclide's compartments exchange by first-order transfers; a body
compartment decays, and a decay makes a daughter atom in the daughter's
compartment of the same name, else the one `born_in` names. Excretion sinks
neither decay nor make daughters.

The 24-hour samples: the activity of a nuclide in the urine (faeces)
collected during (t - 1, t], at t. Solved on their own from the states at
t - 1 with empty bottles: a bottle per nuclide and kind, into which that
nuclide's transfers to its urine (faeces) sinks go, which decays like the
nuclide and makes the daughter's atoms in the daughter's bottle of the same
kind.

Method: mpmath at 50 significant digits. The exponential of a Metzler matrix
M (non-negative off the diagonal) is e^(-a t) e^((M + a I) t) with
M + a I >= 0: its Taylor series over a tiny span (norm below 2^-20, a few
terms), squared up level by level, and applied to vectors as a sum of levels
and a short series for the rest; every operation adds non-negative numbers,
so every entry keeps its relative accuracy however small (down to 1e-250 and
below), which a plain expm at 50 digits would not. The integrals (nuclear
transformations) and constant intakes ride along in the augmented matrix
[[K, 0, P], [I, 0, 0], [0, 0, 0]], whose source states hold 1 while the
intake acts.
"""
import math
import tomllib

import mpmath as mp

mp.mp.dps = 50
SECONDS_PER_DAY = 86400
# The series over the smallest level stops when a term adds less than this.
SERIES_EPS = mp.mpf(10) ** -60


def is_urine(name):
    return name.lower() == "urine"


def is_feces(name):
    return name.lower() in ("feces", "faeces")


class Model:
    """A TOML model as plain data, every number exactly as the file's double."""

    def __init__(self, path, times=None):
        with open(path, "rb") as f:
            data = tomllib.load(f)
        self.nuclides = []
        for nd in data["nuclide"]:
            stable = nd.get("stable", False)
            half_life = None if stable else float(nd["half_life_d"])
            self.nuclides.append({
                "name": nd["name"],
                "lam": mp.mpf(0) if stable else mp.log(2) / mp.mpf(half_life),
                "compartments": list(nd["compartments"]),
                "sinks": set(nd.get("excretion", [])),
                "transfers": [(a, b, mp.mpf(float(r))) for a, b, r in nd.get("transfers", [])],
                "daughters": [(d["name"], mp.mpf(float(d["branching"])))
                              for d in nd.get("daughters", [])],
                "born_in": dict(nd.get("born_in", {})),
            })
        self.index = {nd["name"]: i for i, nd in enumerate(self.nuclides)}
        self.intakes = data["intake"]
        groups = data.get("output", {}).get("groups", {})
        self.groups = []
        for name, members in groups.items():
            if isinstance(members, dict):
                self.groups.append((name, [(c, mp.mpf(float(w))) for c, w in members.items()]))
            else:
                self.groups.append((name, [(c, mp.mpf(1)) for c in members]))
        # States: every compartment of every nuclide.
        self.state = {}
        for n, nd in enumerate(self.nuclides):
            for c in nd["compartments"]:
                self.state[(n, c)] = len(self.state)
        self.size = len(self.state)

    def factor(self, n):
        lam = self.nuclides[n]["lam"]
        return lam if lam > 0 else mp.mpf(1)

    def birth(self, d, parent_compartment):
        nd = self.nuclides[d]
        if parent_compartment in nd["compartments"]:
            return parent_compartment
        return nd["born_in"][parent_compartment]

    def rate_matrix(self, samples=False):
        """The rate matrix; with `samples`, the window's: two bottles per
        nuclide after the states, the urine and faeces sinks' inflows
        going to them."""
        size = self.size + (2 * len(self.nuclides) if samples else 0)
        K = [[mp.mpf(0)] * size for _ in range(size)]

        def bottle(n, kind):
            return self.size + 2 * n + kind

        def target(n, c):
            if samples and c in self.nuclides[n]["sinks"]:
                if is_urine(c):
                    return bottle(n, 0)
                if is_feces(c):
                    return bottle(n, 1)
            return self.state[(n, c)]

        def link(f, t, r):
            K[t][f] += r
            K[f][f] -= r

        for n, nd in enumerate(self.nuclides):
            for a, b, r in nd["transfers"]:
                link(self.state[(n, a)], target(n, b), r)
            lam = nd["lam"]
            if lam == 0:
                continue
            for c in nd["compartments"]:
                if c in nd["sinks"]:
                    continue
                s = self.state[(n, c)]
                K[s][s] -= lam
                for dname, br in nd["daughters"]:
                    d = self.index[dname]
                    K[target(d, self.birth(d, c))][s] += br * lam
            if samples:
                for kind in (0, 1):
                    s = bottle(n, kind)
                    K[s][s] -= lam
                    for dname, br in nd["daughters"]:
                        K[bottle(self.index[dname], kind)][s] += br * lam
        return K

    def intake_vector(self, intake, amount):
        n = self.index[intake["nuclide"]]
        v = [mp.mpf(0)] * self.size
        for c, f in intake["into"].items():
            v[self.state[(n, c)]] += mp.mpf(float(amount)) * mp.mpf(float(f)) / self.factor(n)
        return v


class Propagator:
    """Moves vectors by e^(M s) for a Metzler matrix M, s >= 0 days."""

    def __init__(self, M, longest):
        m = len(M)
        self.m = m
        self.alpha = max([-M[i][i] for i in range(m)] + [mp.mpf(0)])
        A = [[M[i][j] + (self.alpha if i == j else 0) for j in range(m)] for i in range(m)]
        self.A = A
        norm = max([sum(A[i][j] for i in range(m)) for j in range(m)] + [mp.mpf(1)])
        # The smallest level: a power of two days with norm x span <= 2^-20.
        e = int(mp.ceil(mp.log(norm, 2))) + 20
        self.base = mp.ldexp(mp.mpf(1), -e)
        terms = [[mp.mpf(1) if i == j else mp.mpf(0) for j in range(m)] for i in range(m)]
        total = [row[:] for row in terms]
        k = 0
        while True:
            k += 1
            terms = self._product(terms, A)
            scale = self.base / k
            terms = [[x * scale for x in row] for row in terms]
            for i in range(m):
                for j in range(m):
                    total[i][j] += terms[i][j]
            # Until every entry's terms stop mattering to it, and no entry
            # that is still 0 is reached (every path length is followed).
            if all(t <= SERIES_EPS * s for trow, srow in zip(terms, total)
                   for t, s in zip(trow, srow)):
                break
        self.levels = [total]  # level j spans base * 2^j days, undamped
        while mp.ldexp(self.base, len(self.levels)) <= longest:
            last = self.levels[-1]
            self.levels.append(self._product(last, last))

    @staticmethod
    def _product(X, Y):
        m = len(X)
        columns = [list(col) for col in zip(*Y)]
        nonzero_rows = [[k for k in range(m) if X[i][k]] for i in range(m)]
        out = []
        for i in range(m):
            ks = nonzero_rows[i]
            xi = [X[i][k] for k in ks]
            out.append([mp.fdot(xi, [columns[j][k] for k in ks]) if ks else mp.mpf(0)
                        for j in range(m)])
        return out

    @staticmethod
    def _apply(X, v):
        return [mp.fdot(row, v) for row in X]

    def move(self, v, span):
        span = mp.mpf(span)
        if span == 0:
            return list(v)
        left = span
        for j in range(len(self.levels) - 1, -1, -1):
            s = mp.ldexp(self.base, j)
            if left >= s:
                v = self._apply(self.levels[j], v)
                left -= s
        if left >= 2 * mp.ldexp(self.base, len(self.levels) - 1):
            raise ValueError("span beyond the levels")
        # The rest (below the smallest level) by the series on the vector.
        term = list(v)
        total = list(v)
        k = 0
        while True:
            k += 1
            term = [x * left / k for x in self._apply(self.A, term)]
            total = [a + b for a, b in zip(total, term)]
            if all(t <= SERIES_EPS * s for t, s in zip(term, total)):
                break
        damp = mp.exp(-self.alpha * span)
        return [x * damp for x in total]


def reference_table(model, times):
    """Every column zarnel solve writes, as mpmath numbers: a dict of column
    name to values at 0 and at each of `times` (floats, increasing)."""
    n_states = model.size
    nuc = model.nuclides
    times = [mp.mpf(t) for t in times]
    # The intakes: sources (per day over [from, to)) and impulses.
    sources, impulses = [], []
    x0 = [mp.mpf(0)] * n_states
    for intake in model.intakes:
        if "rate_per_d" in intake:
            sources.append((model.intake_vector(intake, intake["rate_per_d"]),
                            mp.mpf(float(intake.get("from_d", 0))),
                            mp.mpf(float(intake["to_d"]))))
        else:
            at = mp.mpf(float(intake.get("at_d", 0)))
            v = model.intake_vector(intake, intake["amount"])
            if at == 0:
                x0 = [a + b for a, b in zip(x0, v)]
            else:
                impulses.append((v, at))
    ns = len(sources)
    events = sorted({s[1] for s in sources} | {s[2] for s in sources if s[2] != mp.inf}
                    | {i[1] for i in impulses})

    def flags(t):
        return [mp.mpf(1) if f <= t < e else mp.mpf(0) for _, f, e in sources]

    def arrive(x, t):
        for v, at in impulses:
            if at == t:
                x = [a + b for a, b in zip(x, v)]
        return x

    # The main system with integrals and sources.
    K = model.rate_matrix()
    m = 2 * n_states + ns
    Z = [[mp.mpf(0)] * m for _ in range(m)]
    for i in range(n_states):
        for j in range(n_states):
            Z[i][j] = K[i][j]
        Z[n_states + i][i] = mp.mpf(1)
        for s, (rate, _, _) in enumerate(sources):
            Z[i][2 * n_states + s] = rate[i]
    starts = [max(t - 1, mp.mpf(0)) for t in times]
    points = sorted(set([mp.mpf(0)] + times + starts + [e for e in events if e > 0]))
    longest = max([b - a for a, b in zip(points, points[1:])] + [mp.mpf(1)])
    main = Propagator(Z, longest)
    at = {}
    v = x0 + [mp.mpf(0)] * n_states + flags(mp.mpf(0))
    v[:n_states] = arrive(v[:n_states], mp.mpf(0))
    at[points[0]] = v
    for a, b in zip(points, points[1:]):
        v = main.move(v, b - a)
        v = arrive(v[:n_states], b) + v[n_states:2 * n_states] + flags(b)
        at[b] = v

    # The window system with bottles and sources.
    W = model.rate_matrix(samples=True)
    nw = len(W)
    mw = nw + ns
    ZW = [[mp.mpf(0)] * mw for _ in range(mw)]
    for i in range(nw):
        for j in range(nw):
            ZW[i][j] = W[i][j]
        for s, (rate, _, _) in enumerate(sources):
            if i < n_states:
                ZW[i][nw + s] = rate[i]
    window = Propagator(ZW, mp.mpf(1))

    def sample(t):
        start = max(t - 1, mp.mpf(0))
        v = at[start][:n_states] + [mp.mpf(0)] * (nw - n_states) + flags(start)
        inside = [e for e in events if start < e < t]
        last = start
        for e in inside + [t]:
            v = window.move(v, e - last)
            if e != t:
                v = arrive(v[:n_states], e) + v[n_states:nw] + flags(e)
            last = e
        return [(v[n_states + 2 * n], v[n_states + 2 * n + 1]) for n in range(len(nuc))]

    rows = [(mp.mpf(0), at[mp.mpf(0)], None)] + [(t, at[t], sample(t)) for t in times]
    table = {}

    def put(name, value):
        table.setdefault(name, []).append(value)

    for t, v, bottles in rows:
        put("time_d", t)
        for n, nd in enumerate(nuc):
            f = model.factor(n)
            p = nd["name"] + ":"
            act = {c: f * v[model.state[(n, c)]] for c in nd["compartments"]}
            u = {c: SECONDS_PER_DAY * f * v[n_states + model.state[(n, c)]]
                 for c in nd["compartments"]}
            for c in nd["compartments"]:
                put(p + c, act[c])
            for name, members in model.groups:
                have = [(c, w) for c, w in members if c in act]
                if have:
                    put(p + name, mp.fsum(w * act[c] for c, w in have))
            if nd["lam"] > 0:
                for c in nd["compartments"]:
                    if c not in nd["sinks"]:
                        put(p + "U:" + c, u[c])
                for name, members in model.groups:
                    have = [(c, w) for c, w in members if c in act and c not in nd["sinks"]]
                    if have:
                        put(p + "U:" + name, mp.fsum(w * u[c] for c, w in have))
            for kind, test in (("urine", is_urine), ("feces", is_feces)):
                put(p + kind + "_per_d",
                    mp.fsum(r * act[a] for a, b, r in nd["transfers"]
                            if b in nd["sinks"] and test(b)))
            put(p + "urine_24h", f * bottles[n][0] if bottles else mp.mpf(0))
            put(p + "feces_24h", f * bottles[n][1] if bottles else mp.mpf(0))
            put(p + "body", mp.fsum(act[c] for c in nd["compartments"] if c not in nd["sinks"]))
    return table


def read_csv(path):
    import csv
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header, body = rows[0], rows[1:]
    return header, [[float(x) for x in row] for row in body]


FLOOR = mp.mpf("1e-250")


def compare(header, rows, table):
    """Per column: the worst relative difference over values whose reference
    is above 1e-250 (a 0 where the reference is not counts as 1), the row
    time where it is, and whether zarnel has the columns the reference has."""
    problems = []
    if set(header) != set(table):
        problems.append("columns differ: only zarnel " + str(sorted(set(header) - set(table)))
                        + ", only reference " + str(sorted(set(table) - set(header))))
    worst = {}
    for c, name in enumerate(header):
        if name not in table or name == "time_d":
            continue
        ref = table[name]
        w, where = None, None
        for r, row in enumerate(rows):
            want = ref[r]
            if abs(want) <= FLOOR:
                continue
            rel = float(abs(mp.mpf(row[c]) - want) / abs(want))
            if w is None or rel > w:
                w, where = rel, row[0]
        worst[name] = (w, where)
    return worst, problems
