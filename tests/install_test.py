"""`cmake --install` of the build (LOGGER2CSV_BUILD) as users run it: the
Python package where the system's python3 finds it under the prefix, and
finding the library it was installed with; a C program built with pkg-config
against the prefix running with the rpath docs/building.md shows."""

import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(os.environ["LOGGER2CSV_BUILD"])
EXAMPLE = ROOT / "examples" / "logger.bin"
PYTHON = "/usr/bin/python3"
LIMIT = 300  # every wait of these tests ends


def run(command, **options):
    done = subprocess.run(command, capture_output=True, text=True, timeout=LIMIT, check=False, **options)
    assert done.returncode == 0, f"{command}: {done.stdout}{done.stderr}"
    return done.stdout


def install(prefix, destdir=None, home=None):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir:
        env["DESTDIR"] = str(destdir)
    if home:
        env["HOME"] = str(home)
    run(["cmake", "--install", str(BUILD), "--prefix", str(prefix)], env=env)


def python_path(env=None):
    """The folders the system's python3 searches, as it starts with `env`."""
    return run([PYTHON, "-c", "import sys; print('\\n'.join(sys.path))"],
               env=env or {"PATH": "/usr/bin:/bin"}).splitlines()


@pytest.mark.parametrize("prefix", ["/usr/local", "/usr"])
def test_the_package_goes_where_python3_looks_under_the_prefix(tmp_path, prefix):
    # As `sudo cmake --install build` would, into a DESTDIR here.
    install(prefix, destdir=tmp_path)
    packages = [folder for folder in python_path() if (tmp_path / folder.lstrip("/") / "logger2csv").is_dir()]
    assert len(packages) == 1, packages
    assert packages[0].startswith(prefix + "/lib/")
    package = tmp_path / packages[0].lstrip("/") / "logger2csv"
    assert (package / "__init__.py").read_bytes() == (ROOT / "python" / "logger2csv" / "__init__.py").read_bytes()
    library_dir = (package / "_install.py").read_text().split('"')[1]
    assert (package / library_dir / "liblogger2csv.so.0").resolve() == \
        next((tmp_path / prefix.lstrip("/")).glob("lib/**/liblogger2csv.so.0")).resolve()
    if prefix == "/usr":
        assert packages[0] == "/usr/lib/python3/dist-packages"  # Debian's, as the .deb has it


def test_installed_to_the_user_s_prefix_it_imports_and_reads_with_nothing_set(tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    install(home / ".local", home=home)
    bare = {"PATH": "/usr/bin:/bin", "HOME": str(home), "PYTHONDONTWRITEBYTECODE": "1"}
    code = ("import logger2csv; print(logger2csv.library_path); "
            "print(len(logger2csv.read_logger(%r)))" % str(EXAMPLE))
    library, rows = run([PYTHON, "-c", code], env=bare, cwd=tmp_path).splitlines()
    assert library.startswith(str(home / ".local" / "lib"))
    assert int(rows) == sum(1 for line in (ROOT / "tests" / "data" / "c_example_output.txt").read_text().splitlines()
                            if "," in line and not line.startswith("Logge"))


def test_a_c_program_built_against_the_prefix_runs_with_its_rpath(tmp_path):
    prefix = tmp_path / "prefix"
    install(prefix)
    pc_dir = next(prefix.glob("lib/**/pkgconfig"))
    env = {"PATH": "/usr/bin:/bin", "PKG_CONFIG_PATH": str(pc_dir)}
    flags = run(["pkg-config", "--cflags", "--libs", "logger2csv"], env=env).split()
    libdir = run(["pkg-config", "--variable=libdir", "logger2csv"], env=env).strip()
    # As docs/building.md shows it.
    run(["cc", "-std=c99", str(ROOT / "docs" / "example.c"), *flags, f"-Wl,-rpath,{libdir}", "-o",
         str(tmp_path / "example")], env=env)
    output = run([str(tmp_path / "example"), str(EXAMPLE)], env={"PATH": "/usr/bin:/bin"})
    assert output == (ROOT / "tests" / "data" / "c_example_output.txt").read_text()
    # Without it, the loader does not know the prefix: what the docs warn of.
    run(["cc", "-std=c99", str(ROOT / "docs" / "example.c"), *flags, "-o", str(tmp_path / "plain")], env=env)
    failed = subprocess.run([str(tmp_path / "plain"), str(EXAMPLE)], env={"PATH": "/usr/bin:/bin"},
                            capture_output=True, text=True, timeout=LIMIT, check=False)
    assert failed.returncode != 0 and "liblogger2csv.so.0" in failed.stderr
