"""The frames made of the library's arrays: the columns asked for in the
dtypes asked for, the header categories, and the clock times, in a time zone
when one is given. Every argument is checked here before a byte is read.
"""

import datetime
import inspect
from collections.abc import Mapping
from typing import NamedTuple

import numpy as np
import pandas as pd

from ._library import NO_TIME

HEADER_LENGTH = 13
_FIXED = len(b"Logge")

# read_logger()'s columns and their dtypes unless the caller asks for others:
# `value` is int64, as pandas.read_csv gives logger.csv's third column, so
# that arithmetic on it does not wrap as int8 would.
LOGGER_COLUMNS = ("recording", "header", "time", "elapsed", "value")
LOGGER_DTYPES = {"recording": np.dtype(np.int32), "header": pd.CategoricalDtype(), "time": np.dtype("M8[ns]"),
                 "elapsed": np.dtype(np.float64), "value": np.dtype(np.int64)}


# -- Arguments ---------------------------------------------------------------


class Zone(NamedTuple):
    tz: object  # a tzinfo
    ambiguous: object
    nonexistent: object


class Options(NamedTuple):
    columns: tuple  # the columns to make, in their order
    dtypes: dict  # the columns made of another dtype than their array's
    zone: Zone  # or None for the logger's clock as it is


def logger_options(columns, dtype, tz, ambiguous, nonexistent):
    return Options(_columns(columns), _dtypes(dtype), zone_of(tz, ambiguous, nonexistent))


def _columns(columns):
    if columns is None:
        return LOGGER_COLUMNS
    if isinstance(columns, (str, bytes)) or not hasattr(columns, "__iter__"):
        raise TypeError(f"logger2csv: columns must be a list of column names, not {type(columns).__name__}")
    chosen = tuple(columns)
    for column in chosen:
        if column not in LOGGER_COLUMNS:
            raise ValueError(f"logger2csv: columns names {column!r}, which is no column: {', '.join(LOGGER_COLUMNS)}")
    if len(set(chosen)) != len(chosen):
        raise ValueError(f"logger2csv: columns names a column twice: {list(chosen)}")
    return chosen


def _dtypes(dtype):
    """The columns whose arrays are to be made another dtype, and that dtype,
    for read_logger()'s `dtype` argument (a mapping of column names to
    dtypes). The library fills values as int8; they are int64 unless asked
    otherwise."""
    chosen = {"value": LOGGER_DTYPES["value"]}
    if dtype is None:
        return chosen
    if not isinstance(dtype, Mapping):
        raise TypeError(f"logger2csv: dtype must map column names to dtypes, not {type(dtype).__name__}")
    for column, wanted in dtype.items():
        if column not in LOGGER_COLUMNS:
            raise ValueError(f"logger2csv: dtype names {column!r}, which is no column: {', '.join(LOGGER_COLUMNS)}")
        try:
            chosen[column] = pd.api.types.pandas_dtype(wanted)
        except TypeError as error:
            raise TypeError(f"logger2csv: dtype of {column!r}: {error}") from None
    return chosen


def value_dtype(options):
    """The dtype the values are filled in: int8 when asked for, else int64
    (any other dtype is made from that)."""
    return np.int8 if options.dtypes.get("value") == np.dtype(np.int8) else np.int64


_AMBIGUOUS = ("raise", "NaT")
_NONEXISTENT = ("raise", "NaT", "shift_forward", "shift_backward")


def zone_of(tz, ambiguous="raise", nonexistent="raise"):
    """The time zone to place recordings in, checked, or None. A zone is a
    name the system's time zone database knows or a tzinfo; "", numbers
    (pandas would take them as seconds east) and unknown names are refused."""
    if isinstance(ambiguous, (bool, np.bool_)):
        ambiguous = bool(ambiguous)
    elif isinstance(ambiguous, str) and ambiguous == "infer":
        raise ValueError("logger2csv: ambiguous='infer' has nothing to infer from: only each recording's start "
                         "is placed in the zone; give True (summer time), False (winter time), 'NaT' or 'raise'")
    elif not isinstance(ambiguous, str) or ambiguous not in _AMBIGUOUS:
        raise ValueError(f"logger2csv: ambiguous must be 'raise', 'NaT', True or False, not {ambiguous!r}")
    if isinstance(nonexistent, datetime.timedelta):
        nonexistent = pd.Timedelta(nonexistent)
    elif not isinstance(nonexistent, str) or nonexistent not in _NONEXISTENT:
        raise ValueError("logger2csv: nonexistent must be 'raise', 'NaT', 'shift_forward', 'shift_backward' or a "
                         f"timedelta, not {nonexistent!r}")
    if tz is None:
        return None
    if isinstance(tz, str):
        if not tz.strip():
            raise ValueError(f"logger2csv: tz must name a time zone, such as 'Europe/Berlin', not {tz!r}")
        try:
            zone = pd.DatetimeTZDtype("ns", tz).tz
        except Exception as error:  # pytz's UnknownTimeZoneError, a KeyError; dateutil's ValueError
            raise ValueError(f"logger2csv: tz {tz!r} is no time zone the time zone database knows "
                             f"({type(error).__name__}: {error})") from None
    elif isinstance(tz, datetime.tzinfo):
        zone = tz
    else:
        raise TypeError(f"logger2csv: tz must be a time zone's name or a tzinfo, not {type(tz).__name__} {tz!r}")
    return Zone(zone, ambiguous, nonexistent)


# -- Headers -----------------------------------------------------------------


def header_keys(headers):
    """Each header as a number that sorts as its text does: every header
    of a recording is "Logge", eight more non-zero bytes and a zero byte, so
    those eight bytes read big-endian are a 64-bit number. A file may hold
    a header per recording, and numpy sorts byte strings several times
    slower."""
    headers = np.ascontiguousarray(headers)  # a field of the listing is strided
    n = len(headers)
    varying = headers.view(np.uint8).reshape(n, headers.dtype.itemsize)[:, _FIXED:HEADER_LENGTH]
    return np.ascontiguousarray(varying).view(">u8").reshape(n).astype(np.uint64)


def header_texts(keys):
    """The header texts of keys, as an Index of str: Latin-1 gives each byte
    the code point of its value, so the texts are the bytes widened."""
    raw = np.empty((len(keys), HEADER_LENGTH), dtype=np.uint8)
    raw[:, :_FIXED] = np.frombuffer(b"Logge", dtype=np.uint8)
    raw[:, _FIXED:] = keys.astype(">u8").view(np.uint8).reshape(len(keys), HEADER_LENGTH - _FIXED)
    texts = raw.astype(np.uint32).view(f"U{HEADER_LENGTH}").reshape(len(keys))
    return pd.Index(texts.tolist(), dtype=object)


def code_dtype(categories):
    """The integer type pandas keeps a categorical's codes in, so that they
    are not copied again."""
    for dtype in (np.int8, np.int16, np.int32):
        if categories < np.iinfo(dtype).max:
            return dtype
    return np.int64


def codes_among(keys, category_keys, name):
    """Each key's place among the sorted `category_keys`. A key that is not
    there means the file changed between two reads of it."""
    if not len(category_keys):
        if len(keys):
            raise RuntimeError(f"logger2csv: {name} changed while it was read")
        return np.zeros(0, dtype=np.int8)
    places = np.minimum(np.searchsorted(category_keys, keys), len(category_keys) - 1)
    if not np.array_equal(category_keys[places], keys):
        raise RuntimeError(f"logger2csv: {name} changed while it was read")
    return places.astype(code_dtype(len(category_keys)))


def recording_codes(recordings, category_keys, name):
    """Each recording's header code among the categories of `category_keys`
    (0 for a recording without samples, whose code no row takes)."""
    codes = np.zeros(len(recordings), dtype=code_dtype(len(category_keys)))
    has_rows = recordings["samples"] > 0
    if has_rows.any():
        codes[has_rows] = codes_among(header_keys(recordings["header"][has_rows]), category_keys, name)
    return codes


_FROM_CODES_VALIDATES = "validate" in inspect.signature(pd.Categorical.from_codes).parameters


def header_dtype(keys):
    """The header column's dtype for the sorted header keys `keys`: made once
    for a file, so that pandas checks its categories once, not for every
    chunk (400,000 distinct headers take it 0.07-0.1 s)."""
    return pd.CategoricalDtype(header_texts(keys))


def categorical(codes, dtype):
    """A categorical of codes known to be valid among the categories of
    `dtype`: pandas' public constructor, told not to check the codes again
    where it can be (pandas 2.1 on)."""
    if _FROM_CODES_VALIDATES:
        return pd.Categorical.from_codes(codes, dtype=dtype, validate=False)
    return pd.Categorical.from_codes(codes, dtype=dtype)


# -- Clock times -------------------------------------------------------------


def zone_offsets(starts, zone, name):
    """For each recording, from its start on the logger's clock (int64 ns),
    how far its clock is ahead of UTC (int64 ns), or NO_TIME when it has no
    start in the zone. A recording is on one clock from start to end: the
    logger keeps the offset it was set to, whatever the zone does later."""
    starts = np.ascontiguousarray(starts, dtype=np.int64)
    try:
        placed = pd.DatetimeIndex(starts.view("M8[ns]")).tz_localize(zone.tz, ambiguous=zone.ambiguous,
                                                                     nonexistent=zone.nonexistent)
    except Exception as error:  # a start that the zone has twice or not at all
        try:
            named = type(error)(f"{name}: a recording's start: {error}")
        except Exception:
            raise error from None
        raise named from error
    utc = placed.tz_convert(None).to_numpy("M8[ns]").view(np.int64)
    offsets = starts - utc
    offsets[(starts == NO_TIME) | (utc == NO_TIME)] = NO_TIME
    return offsets


def clock(times, zone=None, offsets=None):
    """Clock times (int64 ns, NO_TIME for none) as datetime64[ns]; with a
    zone, each moved by its `offsets` entry to UTC and shown in the zone."""
    if zone is None:
        return np.asarray(times).view("M8[ns]")
    utc = np.subtract(times, offsets)
    utc[(times == NO_TIME) | (offsets == NO_TIME)] = NO_TIME
    return pd.DatetimeIndex(utc.view("M8[ns]")).tz_localize("UTC").tz_convert(zone.tz)


# -- Frames ------------------------------------------------------------------


def typed(column, array, dtype, name):
    """`array` as `dtype`. A cast that would change a value is refused with
    ValueError rather than made: an integer dtype too small for a value (it
    would wrap), an integer dtype for a value with a fraction (it would be
    cut off), a time or time span dtype other than the column's own (the
    frame would hold nanoseconds all the same, or the times cut to the
    unit)."""
    if isinstance(dtype, np.dtype) and array.dtype == dtype:
        return array
    if isinstance(dtype, np.dtype) and dtype.kind in "mM":
        raise ValueError(f"logger2csv: {name}: the {column} column cannot be {dtype}: it is {array.dtype}")
    if isinstance(dtype, np.dtype) and dtype.kind in "iu" and array.dtype.kind == "f" and len(array):
        broken = np.flatnonzero(np.isnan(array) | (np.floor(array) != array))  # an infinity: see below
        if len(broken):
            raise ValueError(f"logger2csv: {name}: the {column} column cannot be {dtype}: "
                             f"{array[broken[0]]!r} is not whole")
    if isinstance(dtype, np.dtype) and dtype.kind in "iu" and array.dtype.kind in "iuf" \
            and not np.can_cast(array.dtype, dtype) and len(array):
        low, high = array.min(), array.max()
        limits = np.iinfo(dtype)
        if low < limits.min or high > limits.max:
            bad = low if low < limits.min else high
            raise ValueError(f"logger2csv: {name}: the {column} {bad} does not fit in {dtype}")
    try:
        if isinstance(dtype, np.dtype) and isinstance(array, np.ndarray):
            return array.astype(dtype)
        return pd.Series(array, copy=False).astype(dtype).array
    except (TypeError, ValueError) as error:
        raise type(error)(f"logger2csv: {name}: the {column} column cannot be {dtype}: {error}") from None


def logger_frame(rows, count, recordings, numbers, header_type, first_row, options, name):
    """The frame of the `count` `rows` (fill_rows()'s arrays, "recording"
    holding the file's numbers) of `recordings`, numbered `numbers` in the
    file, whose rows' header codes are among the categories of
    `header_type`."""
    made = {}
    for column in options.columns:
        if column == "header":
            array = categorical(rows["codes"], header_type)
        elif column == "time":
            offsets = None
            if options.zone is not None:
                places = rows["recording"] - numbers[0] if len(numbers) else rows["recording"]
                offsets = zone_offsets(recordings["start_time"], options.zone, name).take(places)
            array = clock(rows["time"], options.zone, offsets)
        else:
            array = rows[column]
        if column in options.dtypes:
            array = typed(column, array, options.dtypes[column], name)
        made[column] = array
    index = pd.RangeIndex(first_row, first_row + count)
    return pd.DataFrame(made, index=index, copy=False)  # (with columns=, pandas 1.5 turns a categorical into objects)


def recordings_frame(recordings, zone, name):
    keys = header_keys(recordings["header"])
    category_keys = np.unique(keys)
    start, stop = (np.ascontiguousarray(recordings[field]) for field in ("start_time", "stop_time"))
    offsets = None if zone is None else zone_offsets(start, zone, name)
    return pd.DataFrame({
        "recording": np.arange(len(recordings), dtype=np.int32),
        "header": categorical(codes_among(keys, category_keys, name), header_dtype(category_keys)),
        "start": clock(start, zone, offsets),
        "stop": clock(stop, zone, offsets),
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
