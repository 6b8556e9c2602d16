"""zarnel.fit against `zarnel fit --json`: the same JSON text, byte for
byte, from a data file, its text or a pandas table; models with unknown
intakes read, refused for solving with the program's message, and solved
once their amounts are set; refused data with the program's message."""
import io
import json

import pandas
import pytest

import zarnel
from conftest import EXAMPLES

FITS = sorted(p.stem for p in (EXAMPLES / "fit").glob("*.toml"))


def program_json(run_zarnel, tmp_path, model, data):
    out = tmp_path / "fit.json"
    done = run_zarnel("fit", model, data, "--json", out)
    assert done.returncode in (0, 3), done.stderr
    return out.read_text()


@pytest.mark.parametrize("name", FITS)
def test_fits_give_the_json_of_fit(name, tmp_path, run_zarnel):
    model_path = EXAMPLES / "fit" / f"{name}.toml"
    data_path = EXAMPLES / "fit" / f"{name}.csv"
    want = program_json(run_zarnel, tmp_path, model_path, data_path)
    model = zarnel.Model.from_toml(model_path)
    fit = zarnel.fit(model, data_path)
    assert fit.json == want
    parsed = json.loads(want)
    assert fit.intakes == parsed["intakes"] and fit.chi2 == parsed["chi2"]
    assert fit.intake_time_d == parsed.get("intake_time_d")
    # The same data as a pandas table (comment lines dropped, "<X" kept
    # as text) and as CSV text: the same numbers; lines may differ.
    table = pandas.read_csv(data_path, comment="#", dtype={"value": str},
                            float_precision="round_trip")
    for data in (table, data_path.read_text()):
        again = zarnel.fit(model, data)
        assert again.intakes == fit.intakes and again.chi2 == fit.chi2
        assert [m["prediction"] for m in again.measurements] == \
            [m["prediction"] for m in fit.measurements]


def test_unknown_intakes_refuse_solving_until_set(tmp_path, run_zarnel):
    path = EXAMPLES / "fit" / "cs137_whole_body.toml"
    done = run_zarnel("solve", path, "-o", tmp_path / "out.csv")
    assert done.returncode == 2
    want = done.stderr.splitlines()[0].removeprefix("zarnel: ")
    model = zarnel.Model.from_toml(path)
    intake = model.intakes[0]
    assert intake.unknown_amount and intake.amount_bq is None
    for attempt in (model.solve, lambda: zarnel.sample(model, 4)):
        with pytest.raises(zarnel.InputError) as raised:
            attempt()
        assert str(raised.value) == want
    intake.amount_bq = 6000
    assert not intake.unknown_amount
    body = model.solve([1.0])["Cs-137:body"][1]
    assert 0 < body < 6000


def test_refused_data_raise_the_message_of_fit(tmp_path, run_zarnel):
    model_path = EXAMPLES / "fit" / "cs137_whole_body.toml"
    cases = {
        "sf_too_small": "time_d,quantity,value,sf\n2,Cs-137:body,3592,1\n",
        "unknown_quantity": "time_d,quantity,value,sf\n2,Cs-137:lung,3592,1.2\n",
        "no_value_column": "time_d,quantity,sf\n2,Cs-137:body,1.2\n",
    }
    model = zarnel.Model.from_toml(model_path)
    for case, text in cases.items():
        data = tmp_path / f"{case}.csv"
        data.write_text(text)
        done = run_zarnel("fit", model_path, data)
        assert done.returncode == 2, case
        want = done.stderr.splitlines()[0].removeprefix("zarnel: ")
        with pytest.raises(zarnel.InputError) as raised:
            zarnel.fit(model, data)
        assert str(raised.value) == want, case
        with pytest.raises(zarnel.InputError) as raised:
            zarnel.fit(model, text, name=str(data))
        assert str(raised.value) == want, case
