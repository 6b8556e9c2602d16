"""Shared fixtures of the Python module's tests.

CTest runs these with Debian's python3 -m pytest and sets ZARNEL_BINARY (the
zarnel program of the same build) and PYTHONPATH (the module of the same
build, build/python)."""
import os
import pathlib
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE_DIR / "examples"


@pytest.fixture(scope="session")
def zarnel_binary():
    binary = os.environ.get("ZARNEL_BINARY")
    if not binary:
        pytest.fail("ZARNEL_BINARY names no zarnel program (CTest sets it)")
    return binary


@pytest.fixture(scope="session")
def run_zarnel(zarnel_binary):
    """Runs the zarnel program with the given arguments; returns the
    completed process (text output)."""

    def run(*arguments, cwd=None):
        return subprocess.run([zarnel_binary, *map(str, arguments)], cwd=cwd,
                              capture_output=True, text=True, timeout=600)

    return run
