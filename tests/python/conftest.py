"""What the tests of the Python package share: the converter to compare with
(LOGGER2CSV_EXE), the repository's files, a run of the converter, and a limit
on every test."""

import faulthandler
import os
import pathlib
import sys
import threading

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


# Every test has a limit. One still running after TEST_LIMIT seconds (a wait
# that never ends: a thread never joined, a named pipe whose writer has gone)
# prints every thread's stack and ends the run at once with status 3, naming
# itself, rather than hold the group until ctest's limit ends it without a
# word of where it stood. (pytest's faulthandler_timeout, set by the ctest
# command, prints the stacks sooner and lets the test go on.)
TEST_LIMIT = 240
_stderr = None


def pytest_configure(config):
    global _stderr
    # The real standard error, as pytest's faulthandler plugin keeps it:
    # the test's own is captured, and lost when the process ends.
    _stderr = open(os.dup(sys.stderr.fileno()), "w")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_protocol(item, nextitem):
    def expire():
        _stderr.write(f"\n{item.nodeid}: still running after {TEST_LIMIT} s; every thread's stack:\n")
        _stderr.flush()
        faulthandler.dump_traceback(file=_stderr, all_threads=True)
        _stderr.flush()
        os._exit(3)

    timer = threading.Timer(TEST_LIMIT, expire)
    timer.daemon = True
    timer.start()
    try:
        yield
    finally:
        timer.cancel()
