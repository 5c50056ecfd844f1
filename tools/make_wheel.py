"""Makes the Python package's wheel for one build's target: the package's
modules with the build's liblogger2csv beside them, which the package loads
from there by its full path.

    make_wheel.py --package python/logger2csv --library build/liblogger2csv.so.0.3.0
                  --library-name liblogger2csv.so.0 --version 0.3.0 --license LICENSE
                  --objdump objdump [--strip strip] --out build/dist

The platform tag comes from the library itself: its machine, and on Linux
the newest glibc symbol version it needs (manylinux_2_N_<machine>, the
oldest glibc it runs on); win_amd64 for a 64-bit Windows DLL. The package
is pure Python over ctypes, so the wheel is for any Python 3 (py3-none).
The same inputs give the same bytes: entries sorted, dated
SOURCE_DATE_EPOCH (or 1980-01-01).
"""

import argparse
import base64
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

SUMMARY = "Reads a data logger's logger.bin into pandas DataFrames"
REQUIRES_PYTHON = ">=3.9"

# ELF e_machine values and the wheel tags' names of the machines.
ELF_MACHINES = {62: "x86_64", 183: "aarch64", 40: "armv7l"}
PE_MACHINES = {0x8664: "win_amd64"}


def platform_tag(library, objdump):
    """The wheel's platform tag for the library file."""
    with open(library, "rb") as file:
        head = file.read(4096)
    if head[:4] == b"\x7fELF":
        little = head[5] == 1
        machine = struct.unpack_from("<H" if little else ">H", head, 18)[0]
        if machine not in ELF_MACHINES:
            sys.exit(f"make_wheel: {library}: ELF machine {machine} has no wheel tag here")
        listing = subprocess.run([objdump, "-p", library], check=True, capture_output=True, text=True).stdout
        versions = [tuple(map(int, found)) for found in re.findall(r"\bGLIBC_(\d+)\.(\d+)", listing)]
        if not versions:
            sys.exit(f"make_wheel: {library}: no glibc symbol versions found by {objdump} -p")
        major, minor = max(versions)
        return f"manylinux_{major}_{minor}_{ELF_MACHINES[machine]}"
    if head[:2] == b"MZ":
        pe = struct.unpack_from("<I", head, 0x3C)[0]
        if head[pe:pe + 4] != b"PE\0\0":
            sys.exit(f"make_wheel: {library}: not a PE file")
        machine = struct.unpack_from("<H", head, pe + 4)[0]
        if machine not in PE_MACHINES:
            sys.exit(f"make_wheel: {library}: PE machine {machine:#x} has no wheel tag here")
        return PE_MACHINES[machine]
    sys.exit(f"make_wheel: {library}: neither ELF nor PE")


def record_hash(data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return f"sha256={digest}"


def metadata(version, license_text):
    return (f"Metadata-Version: 2.1\n"
            f"Name: logger2csv\n"
            f"Version: {version}\n"
            f"Summary: {SUMMARY}\n"
            f"License: MIT\n"
            f"Classifier: License :: OSI Approved :: MIT License\n"
            f"Classifier: Programming Language :: Python :: 3\n"
            f"Requires-Python: {REQUIRES_PYTHON}\n"
            f"Requires-Dist: numpy\n"
            f"Requires-Dist: pandas\n"
            f"Provides-Extra: dask\n"
            f"Requires-Dist: dask[dataframe]; extra == \"dask\"\n"
            f"\n"
            f"logger2csv reads the record file of a data logger, logger.bin, into numpy\n"
            f"arrays and pandas DataFrames: its recordings, and every sample's elapsed\n"
            f"seconds, value and clock time, the very numbers the logger2csv program\n"
            f"writes to logger.csv. With Dask, logger2csv.dask reads many files as one\n"
            f"DataFrame. The wheel carries the C library liblogger2csv it reads through.\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--package", required=True, help="the package's folder, python/logger2csv")
    parser.add_argument("--library", required=True, help="the built library")
    parser.add_argument("--library-name", required=True, help="its name in the wheel, as the package loads it")
    parser.add_argument("--version", required=True)
    parser.add_argument("--license", required=True)
    parser.add_argument("--objdump", required=True, help="objdump for the library's architecture")
    parser.add_argument("--strip", help="strip for the library's architecture")
    parser.add_argument("--out", required=True, help="the folder for the wheel")
    args = parser.parse_args()

    tag = f"py3-none-{platform_tag(args.library, args.objdump)}"
    with tempfile.TemporaryDirectory() as scratch:
        library = os.path.join(scratch, args.library_name)
        shutil.copyfile(args.library, library)
        if args.strip:
            subprocess.run([args.strip, "--strip-unneeded", library], check=True)
        with open(library, "rb") as file:
            library_bytes = file.read()

    files = {}  # name in the wheel: (bytes, executable)
    for name in sorted(os.listdir(args.package)):
        if name.endswith(".py") and name != "_install.py":  # _install.py is cmake --install's
            with open(os.path.join(args.package, name), "rb") as file:
                files[f"logger2csv/{name}"] = (file.read(), False)
    files[f"logger2csv/{args.library_name}"] = (library_bytes, True)
    info = f"logger2csv-{args.version}.dist-info"
    with open(args.license, "rb") as file:
        license_bytes = file.read()
    files[f"{info}/LICENSE"] = (license_bytes, False)
    files[f"{info}/METADATA"] = (metadata(args.version, license_bytes).encode(), False)
    files[f"{info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: logger2csv tools/make_wheel.py\n"
                              f"Root-Is-Purelib: false\nTag: {tag}\n".encode(), False)
    record = "".join(f"{name},{record_hash(data)},{len(data)}\n" for name, (data, _) in files.items())
    files[f"{info}/RECORD"] = ((record + f"{info}/RECORD,,\n").encode(), False)

    os.makedirs(args.out, exist_ok=True)
    # One wheel of this version for this build: an older one would be
    # installed as readily as the new.
    for old in os.listdir(args.out):
        if old.startswith("logger2csv-") and old.endswith(".whl"):
            os.remove(os.path.join(args.out, old))
    wheel = os.path.join(args.out, f"logger2csv-{args.version}-{tag}.whl")
    epoch = max(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")), 315532800)
    stamp = time.gmtime(epoch)[:6]
    with zipfile.ZipFile(wheel + ".part", "w", zipfile.ZIP_DEFLATED) as archive:
        for name, (data, executable) in files.items():  # RECORD last, as the format asks
            entry = zipfile.ZipInfo(name, stamp)
            entry.external_attr = (0o100755 if executable else 0o100644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data)
    os.replace(wheel + ".part", wheel)
    print(wheel)


if __name__ == "__main__":
    main()
