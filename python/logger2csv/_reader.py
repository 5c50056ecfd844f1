"""logger.bin as pandas DataFrames, through liblogger2csv's array functions.

The library lists the recordings of a run of whole blocks into an array of
struct logger2csv_recording (here a numpy structured array) and fills the
rows of any of them into the caller's arrays. Everything per row and per
recording happens there or in numpy; Python only goes window by window over a
file, and chunk by chunk.
"""

import ctypes
from collections.abc import Mapping
import inspect
import io
import os
import stat
import threading

import numpy as np
import pandas as pd

from . import _library
from ._library import BLOCK_SIZE, MAX_SAMPLES, RECORDING_DTYPE, lib

HEADER_LENGTH = 13

# Blocks listed at a time when a file is gone through piece by piece: at most
# 1 MiB of logger.bin, whose rows take at most 15 MiB; in chunks, no more than
# about a chunk's rows, but not so few that Python's work per window counts.
WINDOW_BLOCKS = 4096
LEAST_CHUNK_WINDOW_BLOCKS = 256


# -- Memory ----------------------------------------------------------------

# numpy asks the kernel for huge pages (2 MiB) for a large array, but the
# kernel can give them only for whole 2 MiB pieces on 2 MiB boundaries: the
# head and the tail of an array that starts anywhere come in 4 KiB pages,
# each first touched at the cost of a page fault (on a virtual machine, up to
# tens of microseconds; a frame's arrays take thousands of them).
_HUGE_PAGE = 1 << 21


def _empty(count, dtype):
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


# -- Sources ---------------------------------------------------------------


def _source_name(source):
    if isinstance(source, (str, os.PathLike)):
        return os.fsdecode(source)
    name = getattr(source, "name", None)
    if isinstance(name, (str, bytes, os.PathLike)):
        return os.fsdecode(name)
    return f"<{type(source).__name__}>"


class _Opened:
    """A source opened for reading: the whole of it as one array of bytes,
    or its whole blocks window by window.

    A path or a file object is read (whole, or a window at a time for
    chunks, so that memory stays bounded), and a buffer is used where it
    lies."""

    def __init__(self, source):
        self.name = _source_name(source)
        self._data = None  # every byte, when at hand without reading
        self._stream = None  # else a binary file object to read
        self._close = []
        if isinstance(source, (str, os.PathLike)):
            self._open_path(source)
        elif isinstance(source, (bytes, bytearray, memoryview)):
            try:
                self._data = np.frombuffer(source, dtype=np.uint8)
            except (BufferError, ValueError):  # a memoryview with gaps
                self._data = np.frombuffer(memoryview(source).tobytes(), dtype=np.uint8)
        elif hasattr(source, "read"):
            self._stream = source
        else:
            raise TypeError(f"logger2csv: cannot read a {type(source).__name__}: give a path, bytes or a "
                            "binary file object")

    def _open_path(self, path):
        # Read, not mapped into memory: a mapped file that another program
        # shortens while it is read would end the whole process (SIGBUS),
        # where a read just finds fewer blocks.
        self._stream = open(path, "rb")  # FileNotFoundError and the like name the path
        self._close.append(self._stream.close)

    def close(self):
        self._data = None
        for close in reversed(self._close):
            close()
        self._close = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def in_memory(self):
        """Whether whole() has every byte at hand already."""
        return self._data is not None

    def whole(self):
        """Every byte of the source, as a uint8 array."""
        if self._data is None:
            size = _regular_file_size(self._stream)
            if size is None:
                content = self._stream.read()
                if not isinstance(content, (bytes, bytearray)):
                    raise TypeError(f"logger2csv: {self.name} is not opened in binary mode")
                self._data = np.frombuffer(content, dtype=np.uint8)
            else:
                # Read into a numpy array rather than a bytes object: numpy
                # asks for large pages for a large array, and a file's worth
                # of small ones costs as much as the rest of the reading. A
                # file that grew since is read to its end all the same.
                data = _empty(size + 1, np.uint8)
                got = _read_fully(self._stream, memoryview(data), self.name)
                if got <= size:
                    self._data = data[:got]
                else:
                    rest = self._stream.read()
                    self._data = np.concatenate([data, np.frombuffer(rest, dtype=np.uint8)])
        return self._data

    def windows(self, blocks):
        """(first block, uint8 array of up to `blocks` whole blocks) from the
        start to the last whole block. An array from a file object is reused
        for the next window."""
        if self._data is not None:
            step = blocks * BLOCK_SIZE
            whole = len(self._data) // BLOCK_SIZE * BLOCK_SIZE
            for at in range(0, whole, step):
                yield at // BLOCK_SIZE, self._data[at:min(at + step, whole)]
            return
        buffer = bytearray(blocks * BLOCK_SIZE)
        view = memoryview(buffer)
        array = np.frombuffer(buffer, dtype=np.uint8)
        first_block = 0
        while True:
            got = _read_fully(self._stream, view, self.name)
            whole = got // BLOCK_SIZE * BLOCK_SIZE
            if whole:
                yield first_block, array[:whole]
                first_block += whole // BLOCK_SIZE
            if got < len(buffer):
                return


def _regular_file_size(stream):
    """The bytes from the position of a regular file's stream to its end, or
    None for anything else (a pipe, a BytesIO)."""
    try:
        status = os.fstat(stream.fileno())
        position = stream.tell()
    except (AttributeError, OSError, ValueError, io.UnsupportedOperation):
        return None
    if not stat.S_ISREG(status.st_mode):
        return None
    return max(status.st_size - position, 0)


def _read_fully(stream, view, name):
    """Reads into `view` until it is full or the stream ends; returns the
    bytes read. A raw file may return fewer bytes than asked before its end."""
    got = 0
    readinto = getattr(stream, "readinto", None)
    while got < len(view):
        if readinto is not None:
            n = readinto(view[got:])
        else:
            piece = stream.read(len(view) - got)
            if piece is not None and not isinstance(piece, (bytes, bytearray)):
                raise TypeError(f"logger2csv: {name} is not opened in binary mode")
            n = None if piece is None else len(piece)
            if n:
                view[got:got + n] = piece
        if n is None:
            raise BlockingIOError(f"logger2csv: {name} gave no data (non-blocking and not ready)")
        if n == 0:
            break
        got += n
    return got


# -- The library's listing and rows ---------------------------------------


def _list(data, first_block):
    """The recordings among the whole blocks of `data`, the first of them
    block `first_block` of the file: listed into room for every block, in one
    pass, and the array cut to those found."""
    out = _empty(len(data) // BLOCK_SIZE, RECORDING_DTYPE)
    found = lib.logger2csv_list(data.ctypes.data, len(data), first_block, _library.recordings_pointer(out), len(out))
    return out[:found]


def _concatenate(recordings):
    """One array of the recordings of several, in the library's layout
    (np.concatenate() would promote the dtype to one without its padding)."""
    out = np.empty(sum(len(part) for part in recordings), dtype=RECORDING_DTYPE)
    at = 0
    for part in recordings:
        out[at:at + len(part)] = part
        at += len(part)
    return out


def _list_all(opened):
    if opened.in_memory():
        return _list(opened.whole(), 0)  # one array, no pieces to join
    return _concatenate([_list(data, first) for first, data in opened.windows(WINDOW_BLOCKS)])


# Rows are filled on this many threads at once (the library's calls let
# Python's other threads run); below this many rows, on one.
_FILL_THREADS = min(4, os.cpu_count() or 1)
_THREADED_ROWS = 1 << 18
_TAKE_ROWS = 1 << 14


def _rows(data, first_block, recordings, name, coding=None):
    """The rows of `recordings`, listed from `data`: elapsed, values, times,
    the place of each row's recording among `recordings`, and what `coding`
    gives. `coding`, when given, is a function returning (categories, a code
    for each recording); it is called on this thread while the rows are
    filled on others, and each row's recording's code is filled after them:
    the pair returned is then (categories, each row's code), else None."""
    samples = recordings["samples"]
    ends = np.cumsum(samples, dtype=np.int64)
    total = int(ends[-1]) if len(ends) else 0
    elapsed = _empty(total, np.float64)
    values = _empty(total, np.int8)
    times = _empty(total, np.int64)
    numbers = _empty(total, np.int32)
    if recordings.dtype.itemsize != RECORDING_DTYPE.itemsize or not recordings.flags.c_contiguous:
        recordings = _concatenate([recordings])
    parts = _FILL_THREADS if total >= _THREADED_ROWS else 1
    # Recordings split where the rows are halved (or quartered), so that each
    # thread fills about as many.
    cuts = [0, *np.searchsorted(ends, [total * k // parts for k in range(1, parts)], side="right"), len(recordings)]
    results = [None] * parts
    coded = threading.Event()  # set once the codes (or the failure to make them) are known
    codes_of = codes = None

    def fill(part):
        try:
            results[part] = fill_part(part)
        except BaseException as error:  # given to the caller's thread, below
            results[part] = error

    def fill_part(part):
        begin, end = int(cuts[part]), int(cuts[part + 1])
        row = int(ends[begin - 1]) if begin else 0
        rows = ctypes.c_size_t(0)
        result = lib.logger2csv_rows(data.ctypes.data, len(data), first_block,
                                     _library.recordings_pointer(recordings[begin:]), end - begin,
                                     _library.pointer(elapsed[row:], ctypes.c_double),
                                     _library.pointer(values[row:], ctypes.c_int8),
                                     _library.pointer(times[row:], ctypes.c_int64),
                                     _library.pointer(numbers[row:], ctypes.c_int32), ctypes.byref(rows))
        expected = (int(ends[end - 1]) if end else 0) - row
        # The library numbers the part's recordings from 0: each row's code
        # is taken by that number, then the number made the file's, a piece
        # at a time while it is in the cache (and take() makes its indexes
        # 64-bit first, a copy as large as the piece).
        coded.wait()
        if codes is None and not begin:
            return result, rows.value == expected
        codes_here = None if codes is None else codes_of[begin:]
        for at in range(row, row + rows.value, _TAKE_ROWS):
            piece = slice(at, min(at + _TAKE_ROWS, row + rows.value))
            if codes_here is not None:
                codes_here.take(numbers[piece], out=codes[piece], mode="clip")  # every index is valid
            if begin:
                np.add(numbers[piece], begin, out=numbers[piece])
        return result, rows.value == expected

    # The codes are worked out while the library fills the rows: making the
    # categories' texts is Python's work, filling rows the library's.
    on_threads = range(parts) if coding is not None and parts > 1 else range(1, parts)
    started = []
    categories = None
    try:
        # Started inside the try: a thread that cannot be started must still
        # let those already running end (they wait for the codes).
        for part in on_threads:
            thread = threading.Thread(target=fill, args=(part,))
            thread.start()
            started.append(thread)
        if coding is not None:
            categories, codes_of = coding()
            codes = _empty(total, codes_of.dtype)
    finally:
        coded.set()  # the threads go on, and end, whatever coding() did
        if 0 not in on_threads:
            fill(0)
        for thread in started:
            thread.join()
    for outcome in results:
        if isinstance(outcome, BaseException):
            raise outcome
        result, complete = outcome
        if result != _library.OK or not complete:
            raise RuntimeError(f"logger2csv: {name}: {_library.error_text(result)}")
    return elapsed, values, times, numbers, None if coding is None else (categories, codes)


# -- Frames -----------------------------------------------------------------


def _header_codes(headers, with_rows=None):
    """The categories of the header texts (sorted; only the headers of
    recordings `with_rows` when given), and each recording's code among them
    (0 for a recording left out, whose code is never used)."""
    chosen = headers if with_rows is None else headers[with_rows]
    uniques, inverse = _unique_headers(chosen)
    if with_rows is None:
        codes = inverse.astype(_code_dtype(len(uniques)))
    else:
        codes = np.zeros(len(headers), dtype=_code_dtype(len(uniques)))
        codes[with_rows] = inverse
    # Latin-1 gives each byte the code point of its value: the texts are the
    # bytes widened, with no decoding one by one.
    widened = uniques.view(np.uint8).reshape(len(uniques), uniques.dtype.itemsize)[:, :HEADER_LENGTH].astype(np.uint32)
    texts = widened.view(f"U{HEADER_LENGTH}").reshape(len(uniques))
    # Python strings with trailing NULs stripped, as astype(object) gives them.
    return pd.Index(texts.tolist(), dtype=object), codes


def _unique_headers(headers):
    """np.unique(headers, return_inverse=True) for the headers of recordings,
    sorted as numbers: every such header is "Logge", eight more bytes and a
    zero, so those eight bytes read big-endian are a 64-bit number in the
    headers' byte order. A file may hold a header per recording, and numpy
    sorts byte strings several times slower."""
    headers = np.ascontiguousarray(headers)  # a field of the listing is strided
    n = len(headers)
    if n == 0:
        return headers, np.empty(0, dtype=np.intp)
    varying = headers.view(np.uint8).reshape(n, headers.dtype.itemsize)[:, len(b"Logge"):HEADER_LENGTH]
    keys = np.ascontiguousarray(varying).view(">u8").reshape(n).astype(np.uint64)
    order = np.argsort(keys)
    ordered = keys[order]
    first = np.empty(n, dtype=bool)
    first[0] = True
    np.not_equal(ordered[1:], ordered[:-1], out=first[1:])
    inverse = np.empty(n, dtype=np.intp)
    inverse[order] = np.cumsum(first) - 1
    return headers[order[first]], inverse


def _categorical(codes, categories):
    """A categorical of codes known to be valid, of categories known to be
    distinct, without pandas checking either again (two passes over a column
    as long as the file's rows, and a hash of every category: 0.1 s for a
    file with a header per recording)."""
    if _FAST_DTYPE and _SIMPLE_NEW:
        return _SIMPLE_NEW(codes, _FAST_DTYPE(categories, False))
    dtype = pd.CategoricalDtype(categories)
    if _FROM_CODES_VALIDATES:
        return pd.Categorical.from_codes(codes, dtype=dtype, validate=False)
    return pd.Categorical(codes, dtype=dtype, fastpath=True)


_FROM_CODES_VALIDATES = "validate" in inspect.signature(pd.Categorical.from_codes).parameters
# pandas' own constructors for categories and codes it has already checked
# (its public ones check the categories again even when told not to check the
# codes); where a pandas lacks them, the public ones.
_FAST_DTYPE = getattr(pd.CategoricalDtype, "_from_fastpath", None)
_SIMPLE_NEW = getattr(pd.Categorical, "_simple_new", None)


def _header_categorical(headers):
    categories, codes = _header_codes(headers)
    return _categorical(codes, categories)


def _code_dtype(categories):
    """The integer type pandas keeps a categorical's codes in, so that they
    are not copied again."""
    for dtype in (np.int8, np.int16, np.int32):
        if categories < np.iinfo(dtype).max:
            return dtype
    return np.int64


def _clock(times, tz, ambiguous, nonexistent, name):
    """Clock times (int64 ns, NaT for none) as datetime64[ns], placed in the
    time zone `tz` when one is given."""
    clock = np.asarray(times).view("M8[ns]")
    if tz is None:
        return clock
    try:
        return pd.DatetimeIndex(clock).tz_localize(tz, ambiguous=ambiguous, nonexistent=nonexistent)
    except Exception as error:  # the clock's times that the zone has twice or not at all
        try:
            named = type(error)(f"{name}: {error}")
        except Exception:
            raise error
        raise named from error


# read_logger()'s columns and their dtypes unless the caller asks for others:
# `value` is int64, as pandas.read_csv gives logger.csv's third column, so
# that arithmetic on it does not wrap as int8 would.
LOGGER_DTYPES = {"recording": np.dtype(np.int32), "header": pd.CategoricalDtype(),
                 "time": np.dtype("M8[ns]"), "elapsed": np.dtype(np.float64), "value": np.dtype(np.int64)}


def _dtypes(dtype):
    """The columns whose arrays are to be made another dtype, and that dtype,
    for read_logger()'s `dtype` argument (a mapping of column names to
    dtypes), checked before anything is read. The library fills values as
    int8."""
    chosen = {"value": LOGGER_DTYPES["value"]}
    if dtype is None:
        return chosen
    if not isinstance(dtype, Mapping):
        raise TypeError(f"logger2csv: dtype must map column names to dtypes, not {type(dtype).__name__}")
    for column, wanted in dtype.items():
        if column not in LOGGER_DTYPES:
            raise ValueError(f"logger2csv: dtype names {column!r}, which is no column: "
                             f"{', '.join(LOGGER_DTYPES)}")
        try:
            chosen[column] = pd.api.types.pandas_dtype(wanted)
        except TypeError as error:
            raise TypeError(f"logger2csv: dtype of {column!r}: {error}") from None
    return chosen


def _typed(column, array, dtype, name):
    """`array` as `dtype`. An integer dtype too small for a value is
    refused rather than wrapping it."""
    if array.dtype == dtype and not isinstance(dtype, pd.CategoricalDtype):
        return array
    if isinstance(dtype, np.dtype) and dtype.kind in "iu" and array.dtype.kind in "iu" \
            and not np.can_cast(array.dtype, dtype) and len(array):
        low, high = array.min(), array.max()
        limits = np.iinfo(dtype)
        if low < limits.min or high > limits.max:
            bad = low if low < limits.min else high
            raise ValueError(f"logger2csv: {name}: the {column} {bad} does not fit in {dtype}")
    try:
        return pd.Series(array, copy=False).astype(dtype).array if not isinstance(dtype, np.dtype) \
            else array.astype(dtype)
    except (TypeError, ValueError) as error:
        raise type(error)(f"logger2csv: {name}: the {column} column cannot be {dtype}: {error}") from None


def _logger_frame(numbers, recordings, rows, first_row, options, name, header=None):
    """The frame of `rows` (elapsed, values, times, and each row's
    recording's number in the file) of `recordings`, whose numbers in the
    file are `numbers`, consecutive. `header`, the column when already made."""
    elapsed, values, times, row_numbers = rows
    dtypes = options[3]
    if header is None:
        categories, codes = _header_codes(recordings["header"], recordings["samples"] > 0)
        places = row_numbers if not len(numbers) or numbers[0] == 0 else row_numbers - numbers[0]
        header = _categorical(codes.take(places), categories)
    columns = {
        "recording": row_numbers,
        "header": header,
        "time": _clock(times, *options[:3], name),
        "elapsed": elapsed,
        "value": values,
    }
    for column, dtype in dtypes.items():
        columns[column] = _typed(column, columns[column], dtype, name)
    index = pd.RangeIndex(first_row, first_row + len(elapsed))
    return pd.DataFrame(columns, index=index, copy=False)


def read_logger(source, *, dtype=None, chunksize=None, tz=None, ambiguous="raise", nonexistent="raise"):
    """The rows of logger.csv for a logger.bin, as a DataFrame.

    `source` is a path, the file's bytes (bytes, bytearray, memoryview) or a
    binary file object, read from where it stands. One row per row of
    logger.csv, in its order, the index counting them from 0:

      recording  int32           the recording's number in the file, from 0
      header     category        its 13 header characters (latin-1)
      time       datetime64[ns]  the sample on the logger's clock; NaT when the
                                 start stamp is no date and time
      elapsed    float64         seconds since the start, as logger.csv has them
                                 before they are written with two decimals
      value      int64           the sample, -128 to 127

    `dtype` maps columns to other dtypes, as in pandas.read_csv:
    {"value": "int8"} keeps a large frame small. A value that does not fit
    the dtype asked for is refused, never wrapped.

    With `tz` the times are taken to be that zone's wall-clock times
    (pandas' tz_localize, given `ambiguous` and `nonexistent`).

    With `chunksize`, an iterator of such frames instead, each holding whole
    recordings and at most `chunksize` rows, unless one recording alone has
    more; it gives at least one frame. A path is then gone through piece by
    piece, so that memory stays bounded whatever the file's size. Each
    frame's header categories are its own headers: pd.concat() of chunks
    gives object headers, union_categoricals() or .astype("category")
    gives them back.
    """
    options = (tz, ambiguous, nonexistent, _dtypes(dtype))
    if chunksize is not None:
        if isinstance(chunksize, bool) or not isinstance(chunksize, (int, np.integer)) or chunksize < 1:
            raise ValueError(f"logger2csv: chunksize must be a whole number of rows from 1, not {chunksize!r}")
        # A path is opened only once the chunks are asked for, so that an
        # iterator never used holds no file; one that cannot be opened says
        # so now, as without chunks.
        if isinstance(source, (str, os.PathLike)):
            open(source, "rb").close()
            return _chunks(lambda: _Opened(source), int(chunksize), options)
        opened = _Opened(source)
        return _chunks(lambda: opened, int(chunksize), options)
    with _Opened(source) as opened:
        data = opened.whole()
        recordings = _list_all(opened)
        *rows, (categories, codes) = _rows(data, 0, recordings, opened.name,
                                           lambda: _header_codes(recordings["header"], recordings["samples"] > 0))
        header = _categorical(codes, categories)
        numbers = np.arange(len(recordings), dtype=np.int32)
        return _logger_frame(numbers, recordings, rows, 0, options, opened.name, header)


def _chunks(open_source, chunksize, options):
    with open_source() as opened:
        pending = None  # listed and filled, not yet given out
        next_number = 0
        next_row = 0
        given = False
        window = min(WINDOW_BLOCKS, max(LEAST_CHUNK_WINDOW_BLOCKS, chunksize // MAX_SAMPLES + 1))
        for first_block, data in opened.windows(window):
            recordings = _list(data, first_block)
            if len(recordings) == 0:
                continue
            numbers = np.arange(next_number, next_number + len(recordings), dtype=np.int32)
            next_number += len(recordings)
            *rows, row_numbers, _ = _rows(data, first_block, recordings, opened.name)
            np.add(row_numbers, numbers[0], out=row_numbers)  # places among these: numbers in the file
            pending = _join(pending, (numbers, recordings, *rows, row_numbers))
            frames, pending = _cut(pending, chunksize, next_row, False, options, opened.name)
            for frame in frames:
                next_row += len(frame)
                given = True
                yield frame
        if pending is not None:
            frames, _ = _cut(pending, chunksize, next_row, True, options, opened.name)
            for frame in frames:
                given = True
                yield frame
        if not given:
            empty = np.empty(0, dtype=RECORDING_DTYPE)
            yield _logger_frame(np.empty(0, np.int32), empty,
                                (np.empty(0), np.empty(0, np.int8), np.empty(0, np.int64), np.empty(0, np.int32)),
                                0, options,
                                opened.name)


def _join(pending, new):
    if pending is None or len(pending[1]) == 0:
        return new
    numbers, recordings, *rows = (np.concatenate([old, more]) if k != 1 else _concatenate([old, more])
                                  for k, (old, more) in enumerate(zip(pending, new)))
    return (numbers, recordings, *rows)


def _cut(pending, chunksize, first_row, final, options, name):
    """Frames of whole recordings from the front of `pending`, each of at most
    `chunksize` rows (or one recording); the last, which a recording yet to
    come might still join, stays pending unless `final`."""
    numbers, recordings, elapsed, values, times, row_numbers = pending
    ends = np.cumsum(recordings["samples"], dtype=np.int64)
    frames = []
    start = 0  # the first recording not given out
    while start < len(recordings):
        begin = int(ends[start - 1]) if start else 0
        stop = max(int(np.searchsorted(ends, begin + chunksize, side="right")), start + 1)
        if stop >= len(recordings) and not final:
            break
        end = int(ends[stop - 1])
        if end > begin:
            part = slice(begin, end)
            frames.append(_logger_frame(numbers[start:stop], recordings[start:stop],
                                        (elapsed[part], values[part], times[part], row_numbers[part]),
                                        first_row, options, name))
            first_row += end - begin
        start = stop
    begin = int(ends[start - 1]) if start else 0
    rest = (numbers[start:], recordings[start:], elapsed[begin:], values[begin:], times[begin:],
            row_numbers[begin:])
    return frames, rest


def read_recordings(source, *, tz=None, ambiguous="raise", nonexistent="raise"):
    """One row per recording of a logger.bin, in the file's order.

      recording   int32           its number in the file, from 0
      header      category        its 13 header characters (latin-1)
      start, stop datetime64[ns]  its stamps on the logger's clock; NaT when a
                                  stamp is no date and time
      start_text, stop_text  str  the stamps as the console line prints them
      count       uint8           the sample count the block states, 0 to 255
      samples     int16           its rows in logger.csv (count, at most 224)
      interval    float64         logger.csv's seconds between samples
      block       int64           its block's number in the file
      duration    float64         logger.csv's duration: times of day only
      clock_span  float64         the seconds its samples spread over on the
                                  clock
      multi_day   bool            whether that is its stamps' span of whole
                                  days rather than the duration

    `source`, `tz`, `ambiguous` and `nonexistent` are as for read_logger().
    """
    options = (tz, ambiguous, nonexistent)
    with _Opened(source) as opened:
        recordings = _list_all(opened)
        name = opened.name
    return pd.DataFrame({
        "recording": np.arange(len(recordings), dtype=np.int32),
        "header": _header_categorical(recordings["header"]),
        "start": _clock(np.ascontiguousarray(recordings["start_time"]), *options, name),
        "stop": _clock(np.ascontiguousarray(recordings["stop_time"]), *options, name),
        "start_text": recordings["start_text"].astype("U17").astype(object),
        "stop_text": recordings["stop_text"].astype("U17").astype(object),
        "count": recordings["count"].astype(np.uint8),
        "samples": recordings["samples"].astype(np.int16),
        "interval": recordings["interval"].astype(np.float64),
        "block": recordings["block"].astype(np.int64),
        "duration": recordings["duration"].astype(np.float64),
        "clock_span": recordings["clock_span"].astype(np.float64),
        "multi_day": recordings["multi_day"].astype(bool),
    })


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
    if isinstance(file, (str, os.PathLike)):
        with open(file, "wb") as opened:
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
    values = frame["value"].to_numpy(np.int16)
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
