"""What the tests of the Python package share: the converter to compare with
(LOGGER2CSV_EXE), the repository's files, and a run of the converter."""

import os
import pathlib

import pytest
from hypothesis import settings

from logger_bin import run_converter

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "logger.bin"


@pytest.fixture(scope="session")
def exe():
    path = os.environ.get("LOGGER2CSV_EXE")
    if not path:
        pytest.fail("LOGGER2CSV_EXE must name the built converter (build/logger2csv)")
    return os.path.abspath(path)


@pytest.fixture
def convert(exe, tmp_path):
    """The converter's console output and logger.csv for the given bytes."""
    runs = iter(range(1_000_000))

    def run(data):
        return run_converter(exe, data, tmp_path / f"run{next(runs)}")

    return run


# Nothing is written into the source tree: no database of failing examples
# (a failure prints its example).
settings.register_profile("logger2csv", database=None)
settings.load_profile("logger2csv")
