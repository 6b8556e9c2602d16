"""The module zarnel against the zarnel program and against closed forms:
the same columns and the same doubles as `zarnel solve`, changes to rates,
intakes and times that reach the solver, refused input raised as
zarnel.InputError with the program's message, and solves that run side by
side on threads."""
import ctypes
import math
import os
import pathlib
import re
import threading
import time

import mpmath
import numpy as np
import pytest

import zarnel
from conftest import EXAMPLES

TOML_MODELS = sorted((EXAMPLES / "models").glob("*.toml"))
LEGACY_MODELS = sorted(p.stem for p in (EXAMPLES / "input").glob("*.inp"))


def cli_table(run_zarnel, model_path, csv_path):
    """The columns, numbers and bytes of `zarnel solve MODEL -o CSV`."""
    done = run_zarnel("solve", model_path, "-o", csv_path)
    assert done.returncode in (0, 3), done.stderr
    text = pathlib.Path(csv_path).read_text()
    lines = text.splitlines()
    columns = lines[0].split(",")
    values = np.array([[float(x) for x in line.split(",")] for line in lines[1:]])
    return columns, values, text


def assert_same_doubles(got, want):
    """Every number the same double (to the last bit), shape and all."""
    assert got.shape == want.shape
    differ = np.argwhere(got.view(np.int64) != want.view(np.int64))
    assert differ.size == 0, (
        f"{len(differ)} numbers differ, first at row {differ[0][0]}, column {differ[0][1]}: "
        f"{got[tuple(differ[0])]!r} != {want[tuple(differ[0])]!r}")


@pytest.mark.parametrize("model_path", TOML_MODELS, ids=lambda p: p.name)
def test_toml_models_give_the_numbers_of_solve(model_path, tmp_path, run_zarnel):
    columns, values, text = cli_table(run_zarnel, model_path, tmp_path / "solve.csv")
    result = zarnel.Model.from_toml(model_path).solve()
    assert result.columns == columns
    assert_same_doubles(result.values, values)
    assert result.to_csv() == text
    frame = result.to_pandas()
    assert list(frame.columns) == columns
    assert_same_doubles(frame.to_numpy(), values)


@pytest.mark.parametrize("name", LEGACY_MODELS)
def test_legacy_models_give_the_numbers_of_convert_then_solve(name, tmp_path, run_zarnel):
    converted = tmp_path / f"{name}.toml"
    done = run_zarnel("convert", "-C", EXAMPLES, f"input/{name}.inp", "-o", converted)
    assert done.returncode in (0, 3), done.stderr
    columns, values, _ = cli_table(run_zarnel, converted, tmp_path / "solve.csv")
    result = zarnel.Model.from_legacy(EXAMPLES, name).solve()
    assert result.columns == columns
    assert_same_doubles(result.values, values)


def test_toml_text_and_file_give_the_same_model(tmp_path):
    path = TOML_MODELS[0]
    from_text = zarnel.Model.from_toml(path.read_text()).solve()
    from_path = zarnel.Model.from_toml(pathlib.Path(path)).solve()
    assert_same_doubles(from_text.values, from_path.values)


def test_changed_rate_and_amount_give_the_numbers_of_the_changed_file(tmp_path, run_zarnel):
    """A rate and an intake set in Python give what the file with those
    numbers gives the program."""
    source = EXAMPLES / "models" / "cs137_ba137m_ingestion.toml"
    text = source.read_text()
    changed = text.replace('["Blood", "Cs_A", 0.277259]', '["Blood", "Cs_A", 0.5]', 1)
    changed = changed.replace("amount = 1\n", "amount = 250\n", 1)
    assert changed.count("0.5]") == 1 and "amount = 250" in changed
    (tmp_path / "changed.toml").write_text(changed)
    columns, values, _ = cli_table(run_zarnel, tmp_path / "changed.toml", tmp_path / "c.csv")

    model = zarnel.Model.from_toml(source)
    model.transfer("Cs-137", "Blood", "Cs_A").rate_per_d = 0.5
    model.intakes[0].amount_bq = 250
    result = model.solve()
    assert result.columns == columns
    assert_same_doubles(result.values, values)
    # Ba-137m's transfer of the same name was left alone.
    assert model.transfer("Ba-137m", "Blood", "Cs_A").rate_per_d == 0.277259


# Two compartments and a sink: A -> B at k1, B -> Urine at k2, decay at
# lambda = ln 2 / 10 d; 1000 Bq into A at 0.
CHAIN = """title = "A to B to urine"
[[nuclide]]
name = "X"
half_life_d = 10
compartments = ["A", "B", "Urine"]
excretion = ["Urine"]
transfers = [["A", "B", 0.5], ["B", "Urine", 0.1]]

[[intake]]
nuclide = "X"
into = { A = 1.0 }
amount = 1000
at_d = 0

[output]
times_d = [1, 2, 5, 10, 30]
"""


def chain_reference(k1, k2, amount, t):
    """A(t) and B(t) of the chain at 40 digits: A = Q e^-(k1+l)t,
    B = Q k1/(k2-k1) (e^-(k1+l)t - e^-(k2+l)t)."""
    mpmath.mp.dps = 40
    lam = mpmath.log(2) / 10
    k1, k2, q, t = map(mpmath.mpf, (k1, k2, amount, t))
    a = q * mpmath.exp(-(k1 + lam) * t)
    b = q * k1 / (k2 - k1) * (mpmath.exp(-(k1 + lam) * t) - mpmath.exp(-(k2 + lam) * t))
    return float(a), float(b)


@pytest.mark.parametrize("k1, k2, amount, times", [
    (0.5, 0.1, 1000, None),             # as read
    (2.0, 0.1, 1000, None),             # a faster first step
    (0.5, 0.03, 7.5, [0.25, 3, 100]),   # another rate, amount and times
])
def test_set_numbers_reach_the_solver(k1, k2, amount, times):
    """Against the closed form: the exact solver agrees with it to about
    1e-12 relative on so small a system; 1e-10 leaves room for the
    exponentials' rounding, and a rate not taken would miss by far more."""
    model = zarnel.Model.from_toml(CHAIN)
    model.transfer("X", "A", "B").rate_per_d = k1
    model.nuclides[0].transfers[1].rate_per_d = k2
    model.intakes[0].amount_bq = amount
    if times is not None:
        model.times = times
    result = model.solve()
    want_times = [0.0] + (times or [1, 2, 5, 10, 30])
    assert list(result.times) == want_times
    for row, t in enumerate(want_times):
        a, b = chain_reference(k1, k2, amount, t)
        assert result["X:A"][row] == pytest.approx(a, rel=1e-10, abs=1e-300)
        assert result["X:B"][row] == pytest.approx(b, rel=1e-10, abs=1e-300)


def test_solve_at_given_times_leaves_the_model_times():
    model = zarnel.Model.from_toml(CHAIN)
    at = model.solve([0.5, 7])
    assert list(at.times) == [0, 0.5, 7]
    assert list(model.times) == [1, 2, 5, 10, 30]
    whole = model.solve()
    assert whole["X:A"][3] == model.solve([5])["X:A"][1]


def test_model_reads_back_what_the_file_says():
    model = zarnel.Model.from_toml(EXAMPLES / "models" / "cs137_ba137m_ingestion.toml")
    assert model.title == "Cs-137 + Ba-137m, ingestion"
    assert [n.name for n in model.nuclides] == ["Cs-137", "Ba-137m"]
    cs = model.nuclide("Cs-137")
    assert cs.half_life_d == 11019
    assert cs.decay_constant_per_d == math.log(2) / 11019
    assert cs.daughters == [("Ba-137m", 0.944)]
    assert cs.sinks == ["Urine", "Feces"]
    assert cs.compartments[0] == "St" and "Cs-137:St" in model.compartments
    first = cs.transfers[0]
    assert (first.from_compartment, first.to_compartment, first.rate_per_d) == ("St", "Si", 24)
    assert len(model.transfers) == 2 * len(cs.transfers)
    intake = model.intakes[0]
    assert (intake.nuclide, intake.kind, intake.amount_bq, intake.at_d) == ("Cs-137", "acute", 1, 0)
    assert intake.rate_bq_per_d is None and intake.into == [("St", 1.0)]
    assert ("Systemic", ["Blood", "Cs_A", "Cs_B"]) in model.groups


def test_a_copy_is_independent():
    model = zarnel.Model.from_toml(CHAIN)
    copy = model.copy()
    copy.transfer("X", "A", "B").rate_per_d = 3
    assert model.transfer("X", "A", "B").rate_per_d == 0.5


def test_result_arrays_are_read_only_and_outlive_the_result():
    values = zarnel.Model.from_toml(CHAIN).solve().values
    with pytest.raises(ValueError):
        values[0, 0] = 1
    assert values[1, 0] == 1  # the table's memory is kept alive by the array


def program_message(run_zarnel, *arguments):
    """What the program says after "zarnel: ", and that it refused the input."""
    done = run_zarnel(*arguments)
    assert done.returncode == 2, done.stderr
    first = done.stderr.splitlines()[0]
    assert first.startswith("zarnel: ")
    return first[len("zarnel: "):]


BAD_MODELS = {
    "syntax": CHAIN.replace('name = "X"', 'name = "X'),
    "negative_rate": CHAIN.replace('["A", "B", 0.5]', '["A", "B", -0.5]'),
    "unknown_compartment": CHAIN.replace('["B", "Urine", 0.1]', '["C", "Urine", 0.1]'),
    "times_decrease": CHAIN.replace("[1, 2, 5, 10, 30]", "[1, 5, 2]"),
    "no_nuclide": 'title = "empty"\n[output]\ntimes_d = [1]\n',
}


@pytest.mark.parametrize("case", sorted(BAD_MODELS))
def test_refused_files_raise_the_message_of_the_program(case, tmp_path, run_zarnel):
    path = tmp_path / f"{case}.toml"
    path.write_text(BAD_MODELS[case])
    want = program_message(run_zarnel, "solve", path, "-o", tmp_path / "out.csv")
    with pytest.raises(zarnel.InputError) as raised:
        zarnel.Model.from_toml(path)
    assert str(raised.value) == want
    assert isinstance(raised.value, ValueError)
    assert str(path) in want
    # The same text read from a string names the name it is given.
    with pytest.raises(zarnel.InputError) as raised:
        zarnel.Model.from_toml(BAD_MODELS[case], name=str(path))
    assert str(raised.value) == want


def test_missing_files_raise_the_message_of_the_program(tmp_path, run_zarnel):
    path = tmp_path / "absent.toml"
    want = program_message(run_zarnel, "solve", path)
    with pytest.raises(zarnel.InputError, match="^" + re.escape(want) + "$"):
        zarnel.Model.from_toml(path)
    with pytest.raises(zarnel.InputError, match="not a directory"):
        zarnel.Model.from_legacy(tmp_path / "absent", "model")
    with pytest.raises(zarnel.InputError, match=r"input/nosuch\.inp: cannot be opened"):
        zarnel.Model.from_legacy(EXAMPLES, "nosuch")


def test_warnings_are_those_of_the_program(tmp_path, run_zarnel):
    path = tmp_path / "fractions.toml"
    path.write_text(CHAIN.replace("into = { A = 1.0 }", "into = { A = 0.5, B = 0.25 }"))
    done = run_zarnel("solve", path, "-o", tmp_path / "out.csv")
    assert done.returncode == 3
    want = [line[len("zarnel: warning: "):] for line in done.stderr.splitlines()]
    assert want
    with pytest.warns(UserWarning) as caught:
        model = zarnel.Model.from_toml(path)
    assert model.warnings == want
    assert [str(w.message) for w in caught] == want


@pytest.mark.parametrize("change, message", [
    (lambda m: setattr(m.transfer("X", "A", "B"), "rate_per_d", -1),
     "X transfer A -> B: the rate must be a finite number of 0 or more (per day), not -1"),
    (lambda m: setattr(m.transfer("X", "A", "B"), "rate_per_d", math.nan),
     "X transfer A -> B: the rate must be a finite number of 0 or more (per day), not nan"),
    (lambda m: setattr(m.intakes[0], "amount_bq", math.inf),
     "intake 1: the amount must be a finite number of 0 or more (Bq), not inf"),
    (lambda m: setattr(m.intakes[0], "rate_bq_per_d", 5),
     "intake 1 is an acute intake: set its amount_bq"),
    (lambda m: setattr(m, "times", [1, 1]),
     "the output times must be finite, after 0 and increasing"),
    (lambda m: setattr(m, "times", [0, 1]),
     "the output times must be finite, after 0 and increasing"),
    (lambda m: setattr(m, "times", []), "the model needs at least one output time"),
    (lambda m: m.solve([3, math.inf]),
     "model.toml: cannot solve the model: the output times must be finite, after 0 and "
     "increasing"),
])
def test_refused_changes_raise_and_leave_the_model(change, message):
    model = zarnel.Model.from_toml(CHAIN)
    before = model.solve().to_csv()
    with pytest.raises(zarnel.InputError) as raised:
        change(model)
    assert str(raised.value) == message
    assert model.solve().to_csv() == before


def test_unknown_names_raise_key_errors():
    model = zarnel.Model.from_toml(CHAIN)
    result = model.solve()
    for lookup in (lambda: model.nuclide("Y"), lambda: model.transfer("X", "B", "A"),
                   lambda: model.transfer("Y", "A", "B"), lambda: result["X:C"]):
        with pytest.raises(KeyError):
            lookup()


# libc called with the GIL kept (ctypes.PyDLL), so that this thread holds
# it for the whole of a look at the other threads.
LIBC = ctypes.PyDLL(None, use_errno=True)
LIBC.open.argtypes = [ctypes.c_char_p, ctypes.c_int]
LIBC.read.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t]
LIBC.read.restype = ctypes.c_ssize_t
LIBC.close.argtypes = [ctypes.c_int]


def task_states(thread_ids):
    """The scheduler state letter (R running or runnable, S sleeping, ...)
    of each thread of this process, read without letting go of the GIL."""
    states = []
    buffer = ctypes.create_string_buffer(1024)
    for tid in thread_ids:
        fd = LIBC.open(f"/proc/self/task/{tid}/stat".encode(), os.O_RDONLY)
        assert fd >= 0, os.strerror(ctypes.get_errno())
        size = LIBC.read(fd, buffer, len(buffer))
        LIBC.close(fd)
        stat = buffer.raw[:size].decode()
        states.append(stat[stat.rindex(")") + 2])
    return states


def test_threads_solve_side_by_side():
    """Two threads solve while this thread looks at their scheduler states.
    This thread holds the GIL for the whole of each look, so a worker can be
    running then only in code that released it: both workers seen running
    at once means that both were inside solve at once. Were the GIL kept
    while solving, at most the one holding it could run (seen in a few per
    cent of looks, when both wake to ask for the GIL); with it released
    both run in nearly every look. Between looks this thread sleeps, so
    that the workers get the GIL to start their next solve."""
    model = zarnel.Model.from_toml(EXAMPLES / "models" / "cs137_ba137m_ingestion.toml")
    times = np.logspace(-2, 4, 2000)
    stop = threading.Event()
    ids = []
    ready = threading.Barrier(3)

    def work():
        ids.append(threading.get_native_id())
        ready.wait()
        while not stop.is_set():
            model.solve(times)

    workers = [threading.Thread(target=work) for _ in range(2)]
    for w in workers:
        w.start()
    ready.wait()
    looks = 200
    both_running = 0
    try:
        for _ in range(looks):
            if task_states(ids) == ["R", "R"]:
                both_running += 1
            time.sleep(0.0002)
    finally:
        stop.set()
        for w in workers:
            w.join()
    assert both_running >= looks // 2, f"both threads inside solve in {both_running} of {looks} looks"
