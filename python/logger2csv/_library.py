"""liblogger2csv through ctypes: where it is found, and its functions' types.

ctypes rather than a compiled extension module: the library is built for
every target (Linux on x86-64, arm64 and armhf, 64-bit Windows) without that
target's Python headers, which an extension module would need, and ctypes
needs nothing but the library's C interface, whose layout is fixed within an
ABI.

_locate.library_file() says where the library is looked for. It must have
the ABI this package is written for (the number in its file name,
logger2csv_abi_version()) and at least the version that has every function
called here; its product version may be any later one.
"""

import ctypes
import importlib
import os

import numpy as np

from ._locate import ABI, library_file, library_name

# The least version that has every function the package calls (0.3.0).
LEAST_VERSION = 300

SONAME = library_name()

BLOCK_SIZE = 256
MAX_SAMPLES = 224
NO_TIME = -(2**63)
ELAPSED_TEXT_SIZE = 16

OK = 0
ERROR_OPEN = -1
ERROR_READ = -2
ERROR_RANGE = -3
ERROR_ARGUMENT = -4
ERROR_CHANGED = -5


class Recording(ctypes.Structure):
    """struct logger2csv_recording, field for field."""

    _fields_ = [
        ("block", ctypes.c_uint64),
        ("start_time", ctypes.c_int64),
        ("stop_time", ctypes.c_int64),
        ("duration", ctypes.c_double),
        ("interval", ctypes.c_double),
        ("clock_span", ctypes.c_double),
        ("count", ctypes.c_uint16),
        ("samples", ctypes.c_uint16),
        ("multi_day", ctypes.c_uint8),
        ("header", ctypes.c_char * 14),
        ("start_text", ctypes.c_char * 18),
        ("stop_text", ctypes.c_char * 18),
        ("reserved", ctypes.c_uint8),
    ]


assert ctypes.sizeof(Recording) == 104, "struct logger2csv_recording is 104 bytes on every platform"
assert Recording.reserved.offset == 103, "struct logger2csv_recording has no padding"


def _numpy_dtype(structure):
    """The numpy dtype of a ctypes structure, at the structure's own offsets,
    so that an array of it can be handed to the library and read by field."""
    names, formats, offsets = [], [], []
    for name, ctype in structure._fields_:
        names.append(name)
        if issubclass(ctype, ctypes.Array) and ctype._type_ is ctypes.c_char:
            formats.append(f"S{ctype._length_}")
        else:
            formats.append(np.dtype(ctype))
        offsets.append(getattr(structure, name).offset)
    return np.dtype({"names": names, "formats": formats, "offsets": offsets,
                     "itemsize": ctypes.sizeof(structure)})


RECORDING_DTYPE = _numpy_dtype(Recording)


def _load():
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        install = importlib.import_module(f"{__package__}._install")
    except ModuleNotFoundError as error:
        if error.name != f"{__package__}._install":
            raise
        library_dir = None
    else:
        library_dir = install.LIBRARY_DIR
    name, how = library_file(here, os.environ, library_dir=library_dir)
    try:
        library = ctypes.CDLL(name)
    except OSError as error:
        raise ImportError(f"logger2csv: cannot load liblogger2csv {name} (from {how}): {error}") from error
    return library, name


def _declare(library):
    c_size_p = ctypes.POINTER(ctypes.c_size_t)
    recording_p = ctypes.POINTER(Recording)
    double_p = ctypes.POINTER(ctypes.c_double)
    int8_p = ctypes.POINTER(ctypes.c_int8)
    int64_p = ctypes.POINTER(ctypes.c_int64)
    int32_p = ctypes.POINTER(ctypes.c_int32)
    signatures = {
        "logger2csv_version_number": (ctypes.c_uint, []),
        "logger2csv_version_string": (ctypes.c_char_p, []),
        "logger2csv_error_text": (ctypes.c_char_p, [ctypes.c_int]),
        "logger2csv_list": (ctypes.c_size_t,
                            [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_uint64, recording_p, ctypes.c_size_t]),
        "logger2csv_list_file": (ctypes.c_int, [ctypes.c_char_p, recording_p, ctypes.c_size_t, c_size_p]),
        "logger2csv_rows": (ctypes.c_int,
                            [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_uint64, recording_p, ctypes.c_size_t,
                             double_p, int8_p, int64_p, int32_p, c_size_p]),
        "logger2csv_rows_file": (ctypes.c_int,
                                 [ctypes.c_char_p, recording_p, ctypes.c_size_t, double_p, int8_p, int64_p,
                                  int32_p, c_size_p]),
        "logger2csv_list_file_ex": (ctypes.c_int, [ctypes.c_char_p, recording_p, ctypes.c_size_t, c_size_p,
                                                   ctypes.POINTER(ctypes.c_uint32)]),
        "logger2csv_rows_file_ex": (ctypes.c_int,
                                    [ctypes.c_char_p, recording_p, ctypes.c_size_t, double_p, int8_p, int64_p,
                                     int32_p, c_size_p, ctypes.POINTER(ctypes.c_uint32)]),
        "logger2csv_format_elapsed": (ctypes.c_size_t, [ctypes.c_double, ctypes.c_void_p, ctypes.c_size_t]),
        "logger2csv_format_elapsed_array": (ctypes.c_size_t,
                                            [double_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t]),
    }
    for function, (restype, argtypes) in signatures.items():
        entry = getattr(library, function)
        entry.restype = restype
        entry.argtypes = argtypes


lib, library_path = _load()
lib.logger2csv_version_number.restype, lib.logger2csv_version_number.argtypes = ctypes.c_uint, []
lib.logger2csv_version_string.restype, lib.logger2csv_version_string.argtypes = ctypes.c_char_p, []
_version = lib.logger2csv_version_number()
# Libraries before the ABI had a number of its own named it by their major
# version.
try:
    _abi_version = lib.logger2csv_abi_version
except AttributeError:
    _abi = _version // 10000
else:
    _abi_version.restype, _abi_version.argtypes = ctypes.c_uint, []
    _abi = _abi_version()
if _abi != ABI or _version < LEAST_VERSION:
    raise ImportError(
        f"logger2csv: {library_path} is liblogger2csv {lib.logger2csv_version_string().decode()} of ABI {_abi}; "
        f"this package needs ABI {ABI}, version {LEAST_VERSION // 10000}.{LEAST_VERSION // 100 % 100}."
        f"{LEAST_VERSION % 100} or later")
_declare(lib)


def library_version():
    """The loaded library's version text, "0.3.0"."""
    return lib.logger2csv_version_string().decode("ascii")


def error_text(result):
    return lib.logger2csv_error_text(result).decode("ascii", "replace")


def recordings_pointer(array):
    return array.ctypes.data_as(ctypes.POINTER(Recording))


def pointer(array, ctype):
    return array.ctypes.data_as(ctypes.POINTER(ctype))
