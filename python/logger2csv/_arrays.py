"""The library's arrays: the recordings listed from whole blocks (a numpy
structured array of struct logger2csv_recording) and their rows filled into
numpy arrays, on several threads for a large file.

Everything per row and per recording happens in the library or in numpy;
Python only goes part by part.
"""

import ctypes
import multiprocessing
import os
import threading

import numpy as np

from . import _library
from ._library import BLOCK_SIZE, RECORDING_DTYPE, lib

# -- Memory ----------------------------------------------------------------

# numpy asks the kernel for huge pages (2 MiB) for a large array, but the
# kernel can give them only for whole 2 MiB pieces on 2 MiB boundaries: the
# head and the tail of an array that starts anywhere come in 4 KiB pages,
# each first touched at the cost of a page fault (on a virtual machine, up to
# tens of microseconds; a frame's arrays take thousands of them).
_HUGE_PAGE = 1 << 21


def empty(count, dtype):
    """np.empty(count, dtype), starting on a 2 MiB boundary when it is large
    enough for huge pages. The room before the start is never touched, so it
    takes no memory; past the end, the kernel may back the array's last
    partial 2 MiB with a whole huge page (at most 2 MiB more per array)."""
    dtype = np.dtype(dtype)
    size = count * dtype.itemsize
    if size < 2 * _HUGE_PAGE:
        return np.empty(count, dtype=dtype)
    room = np.empty(size + _HUGE_PAGE, dtype=np.uint8)
    start = -room.ctypes.data % _HUGE_PAGE
    return room[start:start + size].view(dtype)


# -- The listing -------------------------------------------------------------


def list_recordings(data, first_block):
    """The recordings among the whole blocks of `data`, the first of them
    block `first_block` of the file: listed into room for every block, in one
    pass, and the array cut to those found."""
    out = empty(len(data) // BLOCK_SIZE, RECORDING_DTYPE)
    found = lib.logger2csv_list(data.ctypes.data, len(data), first_block, _library.recordings_pointer(out), len(out))
    return out[:found]


def concatenate(recordings):
    """One array of the recordings of several, in the library's layout
    (np.concatenate() would promote the dtype to one without its padding)."""
    out = np.empty(sum(len(part) for part in recordings), dtype=RECORDING_DTYPE)
    at = 0
    for part in recordings:
        out[at:at + len(part)] = part
        at += len(part)
    return out


# -- The rows ----------------------------------------------------------------

# Rows are filled on several threads at once (the library's calls let
# Python's other threads run), at most this many, only from this many rows
# on, and only where the caller is not already one of several workers.
_MOST_THREADS = 4
_THREADED_ROWS = 1 << 18
_TAKE_ROWS = 1 << 14


def _usable_cpus():
    """The CPUs this process may run on (its affinity, as `taskset` sets
    it), not all the machine's."""
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):  # Windows, macOS
        count = getattr(os, "process_cpu_count", os.cpu_count)()  # the former from Python 3.13
        return count or 1


def fill_threads(rows):
    """How many threads fill `rows` rows. One below _THREADED_ROWS; one
    when called on a thread other than the main one (a Dask worker's, a
    thread pool's) or in a process that multiprocessing started (Dask's
    process pool): those callers already keep the CPUs busy, and threads
    inside them would only compete."""
    if rows < _THREADED_ROWS:
        return 1
    if threading.current_thread() is not threading.main_thread() or multiprocessing.parent_process() is not None:
        return 1
    return max(1, min(_MOST_THREADS, _usable_cpus()))


def fill_rows(data, first_block, recordings, name, wanted, value_dtype=np.int64, recording_codes=None,
              meanwhile=None):
    """The rows of `recordings`, listed from `data`, as a dict of arrays: of
    the names in `wanted`, "elapsed" (float64), "value" (`value_dtype`,
    int8 or int64), "time" (int64 ns on the logger's clock), "recording"
    (each row's recording's place among `recordings`); and "codes", each
    row's recording's entry of `recording_codes` when that is given.

    Returns the arrays and what `meanwhile()` returns, called on the
    caller's thread while other threads fill the rows (Python's work, such
    as the header texts, beside the library's)."""
    samples = recordings["samples"]
    ends = np.cumsum(samples, dtype=np.int64)
    total = int(ends[-1]) if len(ends) else 0
    if recordings.dtype.itemsize != RECORDING_DTYPE.itemsize or not recordings.flags.c_contiguous:
        recordings = concatenate([recordings])
    numbered = "recording" in wanted or recording_codes is not None
    out = {
        "elapsed": empty(total, np.float64) if "elapsed" in wanted else None,
        "value": empty(total, value_dtype) if "value" in wanted else None,
        "time": empty(total, np.int64) if "time" in wanted else None,
        "recording": empty(total, np.int32) if numbered else None,
        "codes": None if recording_codes is None else empty(total, recording_codes.dtype),
    }
    # The library writes values as int8: wider ones are widened from a part's
    # own int8 array.
    narrow = out["value"] is not None and out["value"].dtype != np.int8
    parts = fill_threads(total)
    # Recordings split where the rows are halved (or quartered), so that each
    # thread fills about as many.
    cuts = [0, *np.searchsorted(ends, [total * k // parts for k in range(1, parts)], side="right"), len(recordings)]

    def fill(part):
        begin, end = int(cuts[part]), int(cuts[part + 1])
        row = int(ends[begin - 1]) if begin else 0
        stop = int(ends[end - 1]) if end else 0

        def at(array, ctype):
            return None if array is None else _library.pointer(array[row:], ctype)

        values = empty(stop - row, np.int8) if narrow else out["value"]
        rows = ctypes.c_size_t(0)
        result = lib.logger2csv_rows(data.ctypes.data, len(data), first_block,
                                     _library.recordings_pointer(recordings[begin:]), end - begin,
                                     at(out["elapsed"], ctypes.c_double),
                                     _library.pointer(values, ctypes.c_int8) if narrow else at(values, ctypes.c_int8),
                                     at(out["time"], ctypes.c_int64), at(out["recording"], ctypes.c_int32),
                                     ctypes.byref(rows))
        if result != _library.OK or rows.value != stop - row:
            raise RuntimeError(f"logger2csv: {name}: {_library.error_text(result)}")
        # The library numbers the part's recordings from 0: each row's code
        # is taken by that number, then the number made the place among all,
        # a piece at a time while it is in the cache.
        numbers = out["recording"]
        for piece_begin in range(row, stop, _TAKE_ROWS):
            piece = slice(piece_begin, min(piece_begin + _TAKE_ROWS, stop))
            if narrow:
                out["value"][piece] = values[piece_begin - row:piece.stop - row]
            if out["codes"] is not None:
                recording_codes[begin:].take(numbers[piece], out=out["codes"][piece], mode="clip")
            if begin and numbers is not None:
                np.add(numbers[piece], begin, out=numbers[piece])

    if parts == 1:
        fill(0)
        return out, None if meanwhile is None else meanwhile()
    failures = [None] * parts

    def fill_on_thread(part):
        try:
            fill(part)
        except BaseException as error:  # given to the caller's thread, below
            failures[part] = error

    on_threads = range(parts) if meanwhile is not None else range(1, parts)
    started = []
    made = None
    try:
        for part in on_threads:
            thread = threading.Thread(target=fill_on_thread, args=(part,))
            thread.start()
            started.append(thread)
        if meanwhile is not None:
            made = meanwhile()
        else:
            fill_on_thread(0)
    finally:
        for thread in started:
            thread.join()
    for failure in failures:
        if failure is not None:
            raise failure
    return out, made
