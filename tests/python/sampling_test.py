"""zarnel.sample and zarnel.merge against `zarnel sample` and `zarnel merge`:
the same bands file and the same part files, byte for byte, for a whole
run and for shards, whichever made the parts; refused runs and parts with
the program's messages."""
import pathlib

import pytest

import zarnel
from conftest import EXAMPLES

MODEL = EXAMPLES / "models" / "cs137_ba137m_ingestion_uncertain.toml"


def program_bands(run_zarnel, tmp_path, *arguments):
    out = tmp_path / "program.csv"
    done = run_zarnel("sample", MODEL, *arguments, "-o", out)
    assert done.returncode == 0, done.stderr
    return out.read_text()


@pytest.mark.parametrize("sets, seed, method, columns", [
    (40, 1, "lhs", []),
    (33, 9, "random", ["Cs-137:body", "urine_24h"]),
    (32, 5, "sobol", ["body"]),
])
def test_a_whole_run_gives_the_bands_of_sample(sets, seed, method, columns, tmp_path, run_zarnel):
    arguments = ["-n", sets, "--seed", seed, "--method", method]
    for column in columns:
        arguments += ["--column", column]
    want = program_bands(run_zarnel, tmp_path, *arguments)
    model = zarnel.Model.from_toml(MODEL)
    bands = zarnel.sample(model, sets, seed=seed, method=method, columns=columns or None,
                          threads=2)
    assert bands.to_csv() == want
    frame = bands.to_pandas()
    assert list(frame.columns) == want.splitlines()[0].split(",")
    assert len(frame) == len(want.splitlines()) - 1


def test_shards_give_the_part_files_of_sample_and_merge_into_one_run(tmp_path, run_zarnel):
    sets, shards = 30, 4
    want = program_bands(run_zarnel, tmp_path, "-n", sets, "--seed", 3)
    model = zarnel.Model.from_toml(MODEL)
    parts = [zarnel.sample(model, sets, seed=3, shard=(i, shards)) for i in range(1, shards + 1)]
    for i, part in enumerate(parts, start=1):
        path = tmp_path / f"program{i}.zpart"
        done = run_zarnel("sample", MODEL, "-n", sets, "--seed", 3, "--shard", f"{i}/{shards}",
                          "-o", path)
        assert done.returncode == 0, done.stderr
        assert part.to_bytes() == path.read_bytes()
        assert (part.shard, part.shards) == (i, shards)
    # The module merges parts in any order, its own, the program's (by
    # path) and bytes alike, and the program merges the module's.
    mixed = [parts[2], tmp_path / "program2.zpart", parts[0].to_bytes(), parts[3]]
    assert zarnel.merge(mixed).to_csv() == want
    for i, part in enumerate(parts, start=1):
        part.save(tmp_path / f"module{i}.zpart")
    out = tmp_path / "merged.csv"
    done = run_zarnel("merge", *[tmp_path / f"module{i}.zpart" for i in (4, 1, 3, 2)], "-o", out)
    assert done.returncode == 0, done.stderr
    assert out.read_text() == want


def test_parts_travel_by_pickle(tmp_path):
    import pickle

    model = zarnel.Model.from_toml(MODEL)
    part = zarnel.sample(model, 10, shard=(2, 2))
    again = pickle.loads(pickle.dumps(part))
    assert again.to_bytes() == part.to_bytes()
    whole = zarnel.merge([zarnel.sample(model, 10, shard=(1, 2)), again])
    assert whole.to_csv() == zarnel.sample(model, 10).to_csv()


def program_message(run_zarnel, *arguments):
    done = run_zarnel(*arguments)
    assert done.returncode == 2, done.stderr
    return done.stderr.splitlines()[0].removeprefix("zarnel: ")


def test_refused_merges_raise_the_message_of_merge(tmp_path, run_zarnel):
    model = zarnel.Model.from_toml(MODEL)
    paths = []
    for i in (1, 2, 3):
        paths.append(tmp_path / f"p{i}.zpart")
        zarnel.sample(model, 12, shard=(i, 3)).save(paths[-1])
    other = tmp_path / "other_seed.zpart"
    zarnel.sample(model, 12, seed=2, shard=(3, 3)).save(other)
    damaged = tmp_path / "damaged.zpart"
    damaged.write_bytes(paths[2].read_bytes()[:-40])
    for parts in ([paths[0], paths[1], tmp_path / "absent.zpart"],  # no such file
                  [paths[0], paths[1]],                 # a shard missing
                  [paths[0], paths[1], paths[1]],       # a shard twice
                  [paths[0], paths[1], other],          # another run
                  [paths[0], paths[1], damaged]):       # cut short
        want = program_message(run_zarnel, "merge", *parts, "-o", tmp_path / "out.csv")
        with pytest.raises(zarnel.InputError) as raised:
            zarnel.merge(parts)
        assert str(raised.value) == want


def test_refused_samples_raise_the_message_of_sample(tmp_path, run_zarnel):
    plain = EXAMPLES / "models" / "cs137_ba137m_ingestion.toml"
    want = program_message(run_zarnel, "sample", plain, "-n", 10, "-o", tmp_path / "o.csv")
    with pytest.raises(zarnel.InputError) as raised:
        zarnel.sample(zarnel.Model.from_toml(plain), 10)
    assert str(raised.value) == want
    want = program_message(run_zarnel, "sample", MODEL, "-n", 10, "--column", "nothing",
                           "-o", tmp_path / "o.csv")
    with pytest.raises(zarnel.InputError) as raised:
        zarnel.sample(zarnel.Model.from_toml(MODEL), 10, columns=["nothing"])
    assert str(raised.value) == want
    with pytest.raises(ValueError):
        zarnel.sample(zarnel.Model.from_toml(MODEL), 10, method="grid")
    with pytest.raises(ValueError):
        zarnel.sample(zarnel.Model.from_toml(MODEL), 10, shard=(3, 2))
