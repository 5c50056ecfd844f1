"""The package itself: where it finds liblogger2csv, its version, and that
it needs no Dask."""

import os
import re
import shutil
import subprocess
import sys

import pytest

import logger2csv
from conftest import ROOT

PACKAGE = ROOT / "python" / "logger2csv"
LIBRARY = os.path.abspath(logger2csv.library_path)


def python(code, env, cwd):
    """Runs `code` in a fresh interpreter with exactly `env` (and PATH)."""
    done = subprocess.run([sys.executable, "-c", code],
                          env={"PATH": os.environ.get("PATH", ""), "PYTHONDONTWRITEBYTECODE": "1", **env},
                          cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60,
                          check=False)
    return done.returncode, done.stdout.strip(), done.stderr


@pytest.fixture
def installed(tmp_path):
    """The package and the library laid out as an installation: the
    package in site/, the library in lib/."""
    (tmp_path / "site").mkdir()
    shutil.copytree(PACKAGE, tmp_path / "site" / "logger2csv", ignore=shutil.ignore_patterns("__pycache__"))
    (tmp_path / "lib").mkdir()
    shutil.copy(LIBRARY, tmp_path / "lib" / "liblogger2csv.so.0")
    return tmp_path


SHOW_PATH = "import logger2csv; print(logger2csv.library_path)"


@pytest.mark.skipif(sys.platform == "win32", reason="the library's Linux name")
def test_the_library_is_found_in_order(installed):
    site, lib = str(installed / "site"), str(installed / "lib")
    install_module = installed / "site" / "logger2csv" / "_install.py"
    # Not to be found anywhere.
    status, _, error = python(SHOW_PATH, {"PYTHONPATH": site}, installed)
    assert status != 0 and "cannot load liblogger2csv liblogger2csv.so.0 (from the system's library search)" in error
    # Through the system's search.
    assert python(SHOW_PATH, {"PYTHONPATH": site, "LD_LIBRARY_PATH": lib}, installed)[:2] == (0, "liblogger2csv.so.0")
    # Where the installation says, before the system's search.
    install_module.write_text('LIBRARY_DIR = "../../lib"\n')
    shutil.copytree(installed / "lib", installed / "elsewhere")
    assert python(SHOW_PATH, {"PYTHONPATH": site, "LD_LIBRARY_PATH": str(installed / "elsewhere")},
                  installed)[:2] == (0, os.path.join(lib, "liblogger2csv.so.0"))
    # The environment's before either; and only there.
    named = str(installed / "elsewhere" / "liblogger2csv.so.0")
    assert python(SHOW_PATH, {"PYTHONPATH": site, "LOGGER2CSV_LIBRARY": named}, installed)[:2] == (0, named)
    status, _, error = python(SHOW_PATH, {"PYTHONPATH": site, "LOGGER2CSV_LIBRARY": named + ".gone"}, installed)
    assert status != 0 and f"cannot load liblogger2csv {named}.gone (from LOGGER2CSV_LIBRARY)" in error


@pytest.mark.parametrize("version, abi, refused", [
    (10300, None, True),   # before the ABI had a number of its own: its major version
    (10300, 0, False),     # a later product, the same ABI
    (300, 1, True),        # another ABI
    (299, 0, True),        # too old
])
def test_a_library_of_another_abi_is_refused(installed, version, abi, refused):
    # The same file under version numbers the package may not know.
    code = ("import ctypes; original = ctypes.CDLL.__init__\n"
            "def opened(self, *args, **kwargs):\n"
            "    original(self, *args, **kwargs)\n"
            f"    self.logger2csv_version_number = lambda: {version}\n"
            + (f"    self.logger2csv_abi_version = lambda: {abi}\n" if abi is not None else "")
            + "ctypes.CDLL.__init__ = opened\n"
            + ("" if abi is not None else
               "found = ctypes.CDLL.__getattr__\n"
               "def without_abi(self, name):\n"
               "    if name == 'logger2csv_abi_version': raise AttributeError(name)\n"
               "    return found(self, name)\n"
               "ctypes.CDLL.__getattr__ = without_abi\n")
            + SHOW_PATH)
    status, _, error = python(code, {"PYTHONPATH": str(installed / "site"),
                                     "LOGGER2CSV_LIBRARY": LIBRARY}, installed)
    if refused:
        assert status != 0 and "this package needs ABI 0, version 0.3.0 or later" in error
    else:
        assert status == 0, error


def test_it_imports_without_dask(tmp_path):
    code = "import sys; sys.modules['dask'] = None; import logger2csv; print(len(logger2csv.read_logger(bytearray())))"
    assert python(code, {"PYTHONPATH": str(PACKAGE.parent),
                         "LOGGER2CSV_LIBRARY": LIBRARY}, tmp_path)[:2] == (0, "0")


def test_the_versions_are_the_project_s():
    project = re.search(r"project\(logger2csv VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
    assert logger2csv.__version__ == project
    assert logger2csv.library_version() == project
