"""`import zarnel` from the build tree (PYTHONPATH=build/python) and from an
install prefix (cmake --install, then <prefix>/lib/python3/dist-packages),
each in a python3 of its own that sees no other copy of the module."""
import os
import pathlib
import subprocess
import sys

import pytest

from conftest import EXAMPLES

# Solves an example model and prints where the module came from and a number.
PROBE = """
import sys, zarnel
model = zarnel.Model.from_toml(sys.argv[1])
print(zarnel.__file__)
print(zarnel.__version__)
print(repr(model.solve([1.0])["Sr-90:body"][1]))
"""


@pytest.fixture(scope="module")
def build_dir():
    build = os.environ.get("ZARNEL_BUILD_DIR")
    if not build:
        pytest.fail("ZARNEL_BUILD_DIR names no build tree (CTest sets it)")
    return pathlib.Path(build)


def probe(python_path, cwd):
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(python_path)
    done = subprocess.run([sys.executable, "-c", PROBE,
                           str(EXAMPLES / "models" / "sr90_y90_ingestion.toml")],
                          cwd=cwd, env=env, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def test_imports_from_the_build_tree(build_dir, tmp_path):
    where, version, body = probe(build_dir / "python", tmp_path)
    assert pathlib.Path(where).parent == build_dir / "python"
    assert version.count(".") == 2 and float(body) > 0


def test_imports_from_the_install_prefix(build_dir, tmp_path):
    prefix = tmp_path / "prefix"
    done = subprocess.run(["cmake", "--install", str(build_dir), "--prefix", str(prefix)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    site = prefix / "lib" / "python3" / "dist-packages"
    installed = list(site.glob("zarnel*.so"))
    assert len(installed) == 1
    where, _, body = probe(site, tmp_path)
    assert pathlib.Path(where) == installed[0]
    # The same number from the build tree: one library, one result.
    assert body == probe(build_dir / "python", tmp_path)[2]
