"""logger.csv's text for the rows of a frame: each row's recording's start
stamp text, the elapsed time as the converter writes it (by the library,
which first rounds to 17 significant digits), the value, CR LF."""

import ctypes
import os

import numpy as np

from . import _library
from ._library import lib

# -- logger.csv ------------------------------------------------------------

# Fields of logger.csv's rows: a start stamp's text has at most 17 characters
# ("ff/ff/ff ff:ff:ff"), an elapsed time's at most 15, a value's 4.
_START_WIDTH = 17
_ELAPSED_WIDTH = _library.ELAPSED_TEXT_SIZE
_VALUE_WIDTH = 4
_CSV_SLICE_ROWS = 1 << 15
_ELAPSED_LIMIT = 1e11  # "-99999999999.99": 15 characters and the field's zero byte
# A row: start , elapsed , value CR LF.
_LINE = np.dtype({"names": ["start", "elapsed", "value"],
                  "formats": [f"V{_START_WIDTH}", f"V{_ELAPSED_WIDTH}", f"V{_VALUE_WIDTH}"],
                  "offsets": [0, _START_WIDTH + 1, _START_WIDTH + 1 + _ELAPSED_WIDTH + 1],
                  "itemsize": _START_WIDTH + 1 + _ELAPSED_WIDTH + 1 + _VALUE_WIDTH + 2})

# The text of every sample value, -128 to 127, at value + 128.
_VALUE_TEXTS = np.array([str(value).encode("ascii") for value in range(-128, 128)],
                        dtype=f"S{_VALUE_WIDTH}").view(f"V{_VALUE_WIDTH}")


def to_csv_bytes(frame, recordings):
    """logger.csv's bytes for the rows of `frame` (read_logger()'s columns
    recording, elapsed and value), in its order: each row's recording's
    start_text (from `recordings`, read_recordings() of the same file), the
    elapsed time written as the converter writes it, the value, CR LF.
    """
    return b"".join(_csv_pieces(frame, recordings))


def write_csv(frame, recordings, file):
    """Writes to_csv_bytes() of the rows to `file`, a path or a binary file
    object, a piece at a time rather than all of it held at once. A path is
    not touched when the rows cannot be written."""
    pieces = _csv_pieces(frame, recordings)
    if isinstance(file, (str, bytes, os.PathLike)):  # a path, as read_logger() takes one
        with open(os.path.expanduser(os.fspath(file)), "wb") as opened:
            for piece in pieces:
                opened.write(piece)
        return
    for piece in pieces:
        file.write(piece)


def _csv_pieces(frame, recordings):
    """to_csv_bytes() in pieces of whole rows; the rows are checked before
    the first piece is asked for."""
    numbers = recordings["recording"].to_numpy(np.int64)
    order = np.argsort(numbers, kind="stable")
    numbers = numbers[order]
    starts = recordings["start_text"].to_numpy(dtype=object)[order].astype(f"S{_START_WIDTH}")
    wanted = frame["recording"].to_numpy(np.int64)
    n = len(wanted)
    if n and np.array_equal(numbers, np.arange(len(numbers))):  # all of a file's recordings
        at = wanted
        missing = (wanted < 0) | (wanted >= len(numbers))
    elif n and len(numbers):
        at = np.minimum(np.searchsorted(numbers, wanted), len(numbers) - 1)
        missing = numbers[at] != wanted
    else:
        at = missing = np.ones(n, dtype=bool)
    if missing.any():
        raise ValueError(f"logger2csv: recording {wanted[np.argmax(missing)]} of the rows is not among the "
                         "recordings given")
    elapsed = np.ascontiguousarray(frame["elapsed"].to_numpy(np.float64))
    # Every text fits its field below this (so the rows are refused before a
    # file is opened, not part-way); elapsed times stay under 10^6.
    if n and not (np.abs(elapsed) < _ELAPSED_LIMIT).all():
        bad = elapsed[~(np.abs(elapsed) < _ELAPSED_LIMIT)][0]
        raise ValueError(f"logger2csv: the elapsed time {bad!r} has no room in logger.csv")
    values = frame["value"].to_numpy(np.int64)
    if n and (values.min() < -128 or values.max() > 127):
        raise ValueError("logger2csv: a value lies outside -128 to 127")
    return _csv_slices(starts, at, elapsed, values)


def _csv_slices(starts, at, elapsed, values):
    n = len(at)
    # Each row in fields of fixed width, the texts padded with zero bytes,
    # which no text holds and which are then left out; a slice of rows at a
    # time, so that the work stays in the processor's caches. The fields are
    # opaque (void) items, each copied whole.
    starts = starts.view(f"V{_START_WIDTH}").reshape(len(starts))
    lines = np.zeros((min(n, _CSV_SLICE_ROWS), _LINE.itemsize), dtype=np.uint8)
    lines[:, _LINE.fields["elapsed"][1] - 1] = lines[:, _LINE.fields["value"][1] - 1] = ord(",")
    lines[:, -2:] = np.frombuffer(b"\r\n", dtype=np.uint8)
    fields = lines.view(_LINE).reshape(len(lines))
    elapsed_texts = np.empty(len(lines), dtype=f"V{_ELAPSED_WIDTH}")
    for begin in range(0, n, _CSV_SLICE_ROWS):
        end = min(begin + _CSV_SLICE_ROWS, n)
        rows = fields[:end - begin]
        rows["start"] = starts[at[begin:end]]
        written = lib.logger2csv_format_elapsed_array(_library.pointer(elapsed[begin:], ctypes.c_double),
                                                      end - begin, elapsed_texts.ctypes.data, _ELAPSED_WIDTH)
        if written != end - begin:
            raise ValueError(f"logger2csv: the elapsed time {elapsed[begin + written]!r} has no room in logger.csv")
        rows["elapsed"] = elapsed_texts[:end - begin]
        rows["value"] = _VALUE_TEXTS[values[begin:end] + 128]
        flat = lines[:end - begin].ravel()
        yield flat[flat != 0].tobytes()
