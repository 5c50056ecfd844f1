"""The Python wheel of one build (LOGGER2CSV_WHEEL_DIR): its name and tags,
its files and their records, the library inside for the wheel's machine,
where the package finds that library on the wheel's platform, and, where this
machine's Python can load the library (LOGGER2CSV_WHEEL_INSTALLS=1), the
wheel installed by pip into a virtual environment over Debian's numpy and
pandas, reading the bundled example with no variable of ours set."""

import base64
import csv
import hashlib
import io
import os
import pathlib
import re
import runpy
import shutil
import struct
import subprocess
import types
import zipfile

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]
EXAMPLE = ROOT / "examples" / "logger.bin"
PACKAGE = ROOT / "python" / "logger2csv"
WHEEL_DIR = pathlib.Path(os.environ["LOGGER2CSV_WHEEL_DIR"])
MACHINE = os.environ["LOGGER2CSV_WHEEL_MACHINE"]  # x86_64, aarch64, armv7l or win_amd64
VERSION = os.environ["LOGGER2CSV_VERSION"]
WINDOWS = MACHINE == "win_amd64"
LIBRARY = "liblogger2csv-0.dll" if WINDOWS else "liblogger2csv.so.0"
INFO = f"logger2csv-{VERSION}.dist-info"
# Every wait of these tests ends.
LIMIT = 300


@pytest.fixture(scope="module")
def wheel():
    wheels = sorted(WHEEL_DIR.glob("*.whl"))
    assert len(wheels) == 1, f"one wheel in {WHEEL_DIR}, not {wheels}"
    return wheels[0]


def platform_of(wheel):
    found = re.fullmatch(rf"logger2csv-{re.escape(VERSION)}-py3-none-(\w+)\.whl", wheel.name)
    assert found, wheel.name
    return found.group(1)


def objdump(data, tmp_path):
    """`objdump -p` of the bytes, by the objdump for the build's target."""
    path = tmp_path / LIBRARY
    path.write_bytes(data)
    return subprocess.run([os.environ["LOGGER2CSV_OBJDUMP"], "-p", str(path)], capture_output=True, text=True,
                          check=True, timeout=LIMIT).stdout


def test_its_files_tags_and_records(wheel):
    platform = platform_of(wheel)
    assert platform == "win_amd64" if WINDOWS else re.fullmatch(rf"manylinux_2_\d+_{MACHINE}", platform), platform
    modules = sorted(path.name for path in PACKAGE.glob("*.py") if path.name != "_install.py")
    with zipfile.ZipFile(wheel) as archive:
        assert archive.testzip() is None
        names = archive.namelist()
        assert sorted(names) == sorted([f"logger2csv/{name}" for name in modules] + [f"logger2csv/{LIBRARY}"] +
                                       [f"{INFO}/{name}" for name in ("LICENSE", "METADATA", "WHEEL", "RECORD")])
        for name in modules:
            assert archive.read(f"logger2csv/{name}") == (PACKAGE / name).read_bytes(), name
        assert archive.read(f"{INFO}/LICENSE") == (ROOT / "LICENSE").read_bytes()
        fields = dict(line.split(": ", 1) for line in archive.read(f"{INFO}/WHEEL").decode().splitlines())
        assert fields == {"Wheel-Version": "1.0", "Generator": "logger2csv tools/make_wheel.py",
                          "Root-Is-Purelib": "false", "Tag": f"py3-none-{platform}"}
        metadata = archive.read(f"{INFO}/METADATA").decode()
        for line in ("Name: logger2csv", f"Version: {VERSION}", "License: MIT", "Requires-Dist: numpy",
                     "Requires-Dist: pandas"):
            assert line in metadata.splitlines()
        # RECORD: every other file with its SHA-256 and size, itself without.
        rows = list(csv.reader(io.StringIO(archive.read(f"{INFO}/RECORD").decode())))
        assert sorted(row[0] for row in rows) == sorted(names)
        for name, digest, size in rows:
            if name == f"{INFO}/RECORD":
                assert digest == size == ""
                continue
            data = archive.read(name)
            expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            assert (digest, size) == (f"sha256={expected}", str(len(data))), name


def test_the_library_inside_is_for_its_platform(wheel, tmp_path):
    platform = platform_of(wheel)
    with zipfile.ZipFile(wheel) as archive:
        data = archive.read(f"logger2csv/{LIBRARY}")
        mode = archive.getinfo(f"logger2csv/{LIBRARY}").external_attr >> 16
    listing = objdump(data, tmp_path)
    if WINDOWS:
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[:2] == b"MZ" and data[pe:pe + 4] == b"PE\0\0"
        assert struct.unpack_from("<H", data, pe + 4)[0] == 0x8664  # x86-64
        needed = {name.lower() for name in re.findall(r"DLL Name: (\S+)", listing)}
        assert needed and not {name for name in needed if re.match(r"lib(stdc\+\+|gcc|winpthread)", name)}, needed
        assert "logger2csv_abi_version" in listing  # in its export table
    else:
        machines = {"x86_64": 62, "aarch64": 183, "armv7l": 40}
        assert data[:4] == b"\x7fELF" and struct.unpack_from("<H", data, 18)[0] == machines[MACHINE]
        assert re.search(r"SONAME\s+liblogger2csv\.so\.0\n", listing)
        assert mode & 0o111, "the library is executable, as shared libraries are installed"
        # The tag names the oldest glibc it runs on: the newest it needs.
        newest = max(tuple(map(int, found)) for found in re.findall(r"\bGLIBC_(\d+)\.(\d+)", listing))
        assert platform == f"manylinux_{newest[0]}_{newest[1]}_{MACHINE}"


def test_the_package_loads_the_library_beside_itself_by_its_full_path(wheel, tmp_path):
    # What _locate decides on the wheel's platform, run here: on Windows too,
    # where no Python of Windows can run here (not under Wine either).
    with zipfile.ZipFile(wheel) as archive:
        archive.extractall(tmp_path / "site")
    package = tmp_path / "site" / "logger2csv"
    # The wheel's own module, run from its file, not the one on the path.
    locate = types.SimpleNamespace(**runpy.run_path(str(package / "_locate.py")))
    platform = "win32" if WINDOWS else "linux"
    assert locate.library_name(platform) == LIBRARY
    path, how = locate.library_file(str(package), {}, platform)
    assert (path, how) == (str(package / LIBRARY), "beside the package") and os.path.isabs(path)
    # From a relative folder, still the full path.
    os.chdir(tmp_path / "site")
    assert locate.library_file("logger2csv", {}, platform)[0] == str(package / LIBRARY)
    # The variable of the tests before it; without the file, the system's search.
    assert locate.library_file(str(package), {"LOGGER2CSV_LIBRARY": "x"}, platform) == ("x", "LOGGER2CSV_LIBRARY")
    (package / LIBRARY).unlink()
    assert locate.library_file(str(package), {}, platform) == (LIBRARY, "the system's library search")


@pytest.mark.skipif(os.environ.get("LOGGER2CSV_WHEEL_INSTALLS") != "1",
                    reason="this machine's Python cannot load this build's library")
def test_pip_installs_it_and_it_reads_the_example(wheel, tmp_path):
    venv = tmp_path / "venv"
    # Debian's Python, its numpy and pandas seen from the environment; its pip
    # too, which installs into the environment that runs it.
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", "--without-pip", str(venv)],
                   check=True, timeout=LIMIT)
    python = str(venv / "bin" / "python")
    bare = {"PATH": "/usr/bin:/bin", "HOME": str(tmp_path), "PYTHONDONTWRITEBYTECODE": "1"}
    installed = subprocess.run([python, "-m", "pip", "install", "--no-index", "--no-cache-dir",
                                "--disable-pip-version-check", str(wheel)],
                               env=bare, cwd=tmp_path, capture_output=True, text=True, timeout=LIMIT, check=False)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    # The converter's own logger.csv of the example, for comparison.
    run = tmp_path / "run"
    run.mkdir()
    shutil.copy(EXAMPLE, run / "logger.bin")
    subprocess.run([os.environ["LOGGER2CSV_EXE"]], cwd=run, capture_output=True, check=True, timeout=LIMIT)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    code = ("import sys, logger2csv\n"
            "print(logger2csv.library_path, logger2csv.__file__, sep='\\n')\n"
            "rows = logger2csv.read_logger(sys.argv[1])\n"
            "open(sys.argv[2], 'wb').write(logger2csv.to_csv_bytes(rows, logger2csv.read_recordings(sys.argv[1])))\n")
    done = subprocess.run([python, "-c", code, str(EXAMPLE), str(tmp_path / "logger.csv")], env=bare, cwd=elsewhere,
                          capture_output=True, text=True, timeout=LIMIT, check=False)
    assert done.returncode == 0, done.stderr
    library_path, module = done.stdout.splitlines()
    site = next((venv / "lib").glob("python3*/site-packages"))
    assert library_path == str(site / "logger2csv" / LIBRARY)
    assert module == str(site / "logger2csv" / "__init__.py")
    assert (tmp_path / "logger.csv").read_bytes() == (run / "logger.csv").read_bytes()
