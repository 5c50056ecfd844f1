"""read_logger() and read_recordings(): a logger.bin as pandas DataFrames.

The arguments are checked first, then the source opened (_sources), its
recordings listed and their rows filled by the library (_arrays), and the
frames made (_frames), whole or a chunk at a time (_chunks).
"""

import os

import numpy as np
import pandas as pd

from ._arrays import concatenate, fill_rows, list_recordings
from ._chunks import WINDOW_BLOCKS, LoggerChunks, fill_wanted
from ._frames import (header_dtype, header_keys, logger_frame, logger_options, recording_codes, recordings_frame,
                      typed, value_dtype, zone_of)
from ._notes import note_unshown
from ._sources import Source, check_openable, expanded_path, is_path


def _count(value, argument, least):
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)) or value < least:
        raise ValueError(f"logger2csv: {argument} must be a whole number of rows from {least}, not {value!r}")
    return int(value)


def _array(column):
    """A column's values as read_logger() makes them: a numpy array, or
    pandas' array for a dtype of its own (category, a time zone's)."""
    return column.to_numpy() if isinstance(column.dtype, np.dtype) else column.array


def read_logger(source, *, columns=None, dtype=None, nrows=None, chunksize=None, tz=None, ambiguous="raise",
                nonexistent="raise"):
    """The rows of logger.csv for a logger.bin, as a DataFrame.

    `source` is a path (str, bytes, os.PathLike; `~` expanded), a binary
    file object, read from where it stands, or the file's contents as a
    buffer (bytearray, memoryview, numpy array). One row per row of
    logger.csv, in its order, the index counting them from 0:

      recording  int32           the recording's number in the file, from 0
      header     category        its 13 header characters (latin-1)
      time       datetime64[ns]  the sample on the logger's clock; NaT when the
                                 start stamp is no date and time
      elapsed    float64         seconds since the start, as logger.csv has them
                                 before they are written with two decimals
      value      int64           the sample, -128 to 127

    `columns`: only these columns, in this order (the others are not made).
    `dtype`: a mapping of columns to other dtypes, as in pandas.read_csv
    ({"value": "int8"} keeps a frame small); a value that does not fit the
    dtype is refused, never wrapped. `nrows`: only the first rows.

    With `tz` (a zone's name or a tzinfo), each recording's start is placed
    in that zone (`ambiguous` and `nonexistent` as for pandas'
    tz_localize(), for the start alone) and its samples follow at their
    elapsed times on the offset it started with: a logger's clock does not
    change for daylight saving. The times are then time-zone aware.

    With `chunksize`, a LoggerChunks instead: an iterator of such frames,
    each holding whole recordings and at most `chunksize` rows unless one
    recording alone has more, and a context manager. It gives at least one
    frame; every frame has the whole file's header categories. A path is
    then gone through piece by piece, so that memory stays bounded.

    Warns (Logger2csvWarning) of a source that holds no recording and of a
    trailing part of a block, which the frames do not show.
    """
    options = logger_options(columns, dtype, tz, ambiguous, nonexistent)
    nrows = _count(nrows, "nrows", 0)
    chunksize = _count(chunksize, "chunksize", 1)
    if chunksize is not None or nrows is not None:
        # A path is opened only once the chunks are asked for, so that an
        # iterator never used holds no file; one that cannot be opened says
        # so now, as without chunks.
        # With nrows alone, the dtypes asked for are those of the rows joined:
        # frames made a category each would join as their arrays' dtype.
        made = options if chunksize is not None else options._replace(dtypes={})
        if is_path(source):
            path = expanded_path(source)
            check_openable(path)
            name = os.fsdecode(path)
            chunks = LoggerChunks(lambda: Source(path), chunksize or max(nrows, 1), nrows, made)
        else:
            opened = Source(source)
            name = opened.name
            chunks = LoggerChunks(lambda: opened, chunksize or max(nrows, 1), nrows, made)
        if chunksize is not None:
            return chunks
        with chunks:
            frames = list(chunks)
        rows = frames[0] if len(frames) == 1 else pd.concat(frames)
        for column, dtype in options.dtypes.items():
            if column in rows:
                rows[column] = typed(column, _array(rows[column]), dtype, name)
        return rows
    with Source(source) as opened:
        data = opened.whole()
        recordings = list_recordings(data, 0)
        note_unshown(opened.name, opened.size, len(recordings))
        category_keys = np.unique(header_keys(recordings["header"][recordings["samples"] > 0]))
        wanted = fill_wanted(options)
        codes = recording_codes(recordings, category_keys, opened.name) if "header" in wanted else None
        # The header categories are made while the library fills the rows:
        # for a file with a header per recording, as long as the rows take.
        rows, header_type = fill_rows(data, 0, recordings, opened.name, wanted, value_dtype(options), codes,
                                      lambda: header_dtype(category_keys))
        count = int(recordings["samples"].sum(dtype=np.int64))
        numbers = np.arange(len(recordings), dtype=np.int32)
        return logger_frame(rows, count, recordings, numbers, header_type, 0, options, opened.name)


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

    `source`, `tz`, `ambiguous` and `nonexistent` are as for read_logger():
    with a zone, the stop is on the start's offset.
    """
    zone = zone_of(tz, ambiguous, nonexistent)
    with Source(source) as opened:
        if opened.in_memory():
            recordings = list_recordings(opened.whole(), 0)  # one array, no pieces to join
        else:
            recordings = concatenate([list_recordings(data, first)
                                      for first, data in opened.windows(WINDOW_BLOCKS)])
        note_unshown(opened.name, opened.size, len(recordings))
        name = opened.name
    return recordings_frame(recordings, zone, name)
