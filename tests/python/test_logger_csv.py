"""The frames against the converter itself: read_logger() written out with
to_csv_bytes() is the converter's logger.csv byte for byte, read_recordings()
gives its console lines, and the clock times follow the file's stamps."""

import datetime
import io
import os
import re
import threading
import warnings
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import logger2csv
from conftest import EXAMPLE
from logger_bin import (BLOCK, MAX_SAMPLES, clock_seconds, clock_spread, clock_times, console_lines, duration,
                        is_recording, notes, recording, stamp, stamp_of)

LOGGER_DTYPES = {"recording": "int32", "header": "category", "time": "datetime64[ns]", "elapsed": "float64",
                 "value": "int64"}
RECORDING_DTYPES = {"recording": "int32", "header": "category", "start": "datetime64[ns]",
                    "stop": "datetime64[ns]", "start_text": "object", "stop_text": "object", "count": "uint8",
                    "samples": "int16", "interval": "float64", "block": "int64", "duration": "float64",
                    "clock_span": "float64", "multi_day": "bool"}


def check_against_converter(data, convert):
    """Everything the reader gives for `data` that the converter's outputs
    and the stamps fix."""
    stdout, csv = convert(data)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", logger2csv.Logger2csvWarning)
        rows = logger2csv.read_logger(memoryview(data))
        recordings = logger2csv.read_recordings(memoryview(data))
    # Each says what the converter says of what logger.csv leaves out (the
    # frames do show multi-day recordings on their days).
    said = [line.replace("logger.bin", "<memoryview>") for line in notes(data).decode().splitlines()
            if "whole days" not in line]
    assert [str(warning.message) for warning in caught if warning.category is logger2csv.Logger2csvWarning] == \
        said * 2
    assert {name: str(dtype) for name, dtype in rows.dtypes.items()} == LOGGER_DTYPES
    assert {name: str(dtype) for name, dtype in recordings.dtypes.items()} == RECORDING_DTYPES
    assert logger2csv.to_csv_bytes(rows, recordings) == csv
    assert console_lines(recordings) == stdout

    blocks = [data[at:at + BLOCK] for at in range(0, len(data) // BLOCK * BLOCK, BLOCK)]
    numbers = [n for n, block in enumerate(blocks) if is_recording(block)]
    assert recordings["block"].tolist() == numbers
    assert recordings["recording"].tolist() == list(range(len(numbers)))
    assert pd.RangeIndex(len(rows)).equals(rows.index)
    records = [blocks[n] for n in numbers]
    assert recordings["count"].tolist() == [block[31] for block in records]
    assert recordings["samples"].tolist() == [min(block[31], MAX_SAMPLES) for block in records]
    assert recordings["duration"].tolist() == [duration(block) for block in records]
    assert list(zip(recordings["multi_day"], recordings["clock_span"])) == [clock_spread(block) for block in records]
    assert rows["recording"].tolist() == [k for k, block in enumerate(records) for _ in range(min(block[31],
                                                                                                  MAX_SAMPLES))]
    assert rows["header"].astype(str).tolist() == [
        block[:13].decode("latin-1") for block in records for _ in range(min(block[31], MAX_SAMPLES))]
    # The categories are made without pandas checking them: distinct and in
    # order, a categorical that pandas' own checks accept.
    for header, blocks_of in ((rows["header"].array, [block for block in records if block[31]]),
                              (recordings["header"].array, records)):
        texts = sorted({block[:13].decode("latin-1").rstrip("\0") for block in blocks_of})
        assert header.categories.tolist() == texts
        pd.testing.assert_extension_array_equal(header, pd.Categorical.from_codes(header.codes,
                                                                                  pd.Index(texts, dtype=object)))
    assert rows["value"].tolist() == [
        byte - 256 if byte > 127 else byte for block in records for byte in block[32:32 + min(block[31], MAX_SAMPLES)]]
    for column in ("start", "stop"):
        offset = 17 if column == "start" else 24
        expected = [clock_seconds(block[offset:offset + 7]) for block in records]
        assert recordings[column].to_numpy("int64").tolist() == [
            -(2**63) if seconds is None else seconds * 10**9 for seconds in expected]

    # A second sample's elapsed time is one interval; the clock times follow
    # the stamps (a model of their own) and logger.csv's elapsed texts.
    ends = np.cumsum(recordings["samples"].to_numpy(np.int64))
    texts = [line.split(b",")[1].decode() for line in csv.split(b"\r\n")[:-1]]
    expected_times = []
    for k, block in enumerate(records):
        begin = ends[k] - min(block[31], MAX_SAMPLES)
        if ends[k] - begin >= 2:
            assert rows["elapsed"].iat[begin + 1] == recordings["interval"].iat[k]
        expected_times += clock_times(block, texts[begin:ends[k]])
    assert rows["time"].to_numpy("int64").tolist() == expected_times


def test_a_file_filled_on_several_threads(convert, monkeypatch):
    # Enough rows for the rows to be filled in parts on threads at once, with
    # parts cut inside runs of recordings of every kind (short, multi-day,
    # undated, noise between): the same frame as filled on one thread, and
    # the converter's logger.csv.
    blocks = []
    for k in range(2400):
        start = datetime.datetime(2014, 1, 1) + datetime.timedelta(seconds=k * 7919)
        stop = start + datetime.timedelta(seconds=(k % 5) * 86400 + k * 13 % 7200)
        start_bytes = stamp_of(start) if k % 11 else stamp(0x14, 0x13, 0x01, 0x00, 0x00, 0x00)
        blocks.append(recording(header=b"Logge%08d" % (k % 37), start=start_bytes, stop=stamp_of(stop),
                                count=(224, 255, 100, 1)[k % 4], samples=[(k * i) % 256 - 128 for i in range(224)]))
        if k % 97 == 0:
            blocks.append(b"\xff" * BLOCK)
    data = b"".join(blocks)
    monkeypatch.setattr(logger2csv._arrays, "_MOST_THREADS", 3)
    monkeypatch.setattr(logger2csv._arrays, "_usable_cpus", lambda: 3)
    threaded = logger2csv.read_logger(memoryview(data))
    assert len(threaded) > logger2csv._arrays._THREADED_ROWS
    monkeypatch.setattr(logger2csv._arrays, "_MOST_THREADS", 1)
    pd.testing.assert_frame_equal(threaded, logger2csv.read_logger(memoryview(data)))
    monkeypatch.setattr(logger2csv._arrays, "_MOST_THREADS", 3)
    check_against_converter(data, convert)


def test_threads_follow_the_cpus_the_process_may_use_and_none_in_a_worker(monkeypatch):
    data = memoryview(b"".join(recording(header=b"Logge%08d" % (k % 5), count=224, samples=[k % 100 - 50] * 224)
                               for k in range(1200)))  # 268,800 rows, past the least for threads
    expected = logger2csv.read_logger(data)
    started = []
    start = threading.Thread.start

    def counted(thread):
        started.append(thread)
        start(thread)

    monkeypatch.setattr(threading.Thread, "start", counted)
    # As `taskset -c 0` (and so on) leaves the process: a thread for each
    # CPU it may use, up to four, while the caller's makes the header texts.
    for cpus, threads in ((1, 0), (2, 2), (3, 3), (64, 4)):
        monkeypatch.setattr(os, "sched_getaffinity", lambda pid, cpus=cpus: set(range(cpus)))
        started.clear()
        pd.testing.assert_frame_equal(logger2csv.read_logger(data), expected)
        assert len(started) == threads, cpus
    # A caller that is one of several workers (a thread pool's thread, as in
    # Dask, or a process multiprocessing started) gets none.
    with ThreadPoolExecutor(1) as pool:
        pool.submit(int).result()
        started.clear()
        pd.testing.assert_frame_equal(pool.submit(logger2csv.read_logger, data).result(), expected)
        assert started == []
    monkeypatch.setattr(logger2csv._arrays.multiprocessing, "parent_process", lambda: object())
    pd.testing.assert_frame_equal(logger2csv.read_logger(data), expected)
    assert started == []


def test_a_fill_thread_that_cannot_start_leaves_none_behind(monkeypatch):
    # The system refuses the second thread (a limit on threads): the error
    # reaches the caller, and the thread already filling ends rather than
    # waiting for header codes that never come, which would also keep the
    # interpreter from exiting.
    data = b"".join(recording(header=b"Logge%08d" % k, count=224, samples=[k % 100] * 224) for k in range(12))
    monkeypatch.setattr(logger2csv._arrays, "_THREADED_ROWS", 1)
    monkeypatch.setattr(logger2csv._arrays, "_MOST_THREADS", 3)
    monkeypatch.setattr(logger2csv._arrays, "_usable_cpus", lambda: 3)
    start = threading.Thread.start
    asked = []

    def refuse_the_second(thread):
        asked.append(thread)
        if len(asked) == 2:
            raise RuntimeError("can't start new thread")
        start(thread)

    monkeypatch.setattr(threading.Thread, "start", refuse_the_second)
    with pytest.raises(RuntimeError, match="can't start new thread"):
        logger2csv.read_logger(memoryview(data))
    asked[0].join(timeout=10)
    assert not asked[0].is_alive()
    monkeypatch.setattr(threading.Thread, "start", start)
    assert len(logger2csv.read_logger(memoryview(data))) == 12 * 224


def test_the_example(convert, tmp_path):
    data = EXAMPLE.read_bytes()
    check_against_converter(data, convert)
    # The same through the path, and written to a file.
    stdout, csv = convert(data)
    rows, recordings = logger2csv.read_logger(EXAMPLE), logger2csv.read_recordings(EXAMPLE)
    assert logger2csv.to_csv_bytes(rows, recordings) == csv
    logger2csv.write_csv(rows, recordings, tmp_path / "written.csv")
    assert (tmp_path / "written.csv").read_bytes() == csv
    written = io.BytesIO()
    logger2csv.write_csv(rows, recordings, written)
    assert written.getvalue() == csv


HAND_MADE = {
    # 1/24 summed fifteen times is 0.62499999999999989: "0.62"; 43/40 = 1.075
    # is 1.07499999999999996 and gives "1.08", where "%.2f" gives "1.07".
    "near ties of two decimals": recording(start=stamp(0x14, 1, 1, 0, 0, 0), stop=stamp(0x14, 1, 1, 0, 0, 0),
                                           count=24, samples=range(24))
    + recording(start=stamp(0x14, 1, 1, 0, 0, 0), stop=stamp(0x14, 1, 1, 0, 0, 0x42), count=40,
                samples=range(40)),
    "every value, and more than the block's 224 samples stated":
        recording(count=255, samples=range(-128, 128)) + recording(count=224, samples=range(127, -128, -1)),
    "no samples, and a stop one second before the start":
        recording(count=0) + recording(start=stamp(0x14, 1, 13, 0x10, 0, 1), stop=stamp(0x14, 1, 13, 0x10, 0, 0),
                                       count=5, samples=[1, 2, 3, 4, 5]),
    "stamps that are not BCD: negative elapsed times, -0.00":
        recording(start=stamp(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF), stop=stamp(0, 0, 0, 0, 0, 0), count=224,
                  samples=[7] * 224)
        + recording(start=stamp(0x14, 1, 13, 0x1a, 0x30, 0x05), stop=stamp(0x14, 1, 13, 0x09, 0x31, 0x04),
                    count=3, samples=[1, 2, 3]),
    "blocks that are no recordings, and a trailing part of one":
        bytes(BLOCK) + b"\xff" * BLOCK
        + recording(header=b"LoggeABC\0EFGH", count=3) + recording(header=b"loggeABCDEFGH", count=3)
        + recording(header=b"LoggeABCDEFGHI", count=3)
        + recording(header=b"Logge\xe9\xe8\xff\x01ABCD", count=2, samples=[5, 6])
        + recording(count=3, samples=[1, 2, 3])[:BLOCK - 1],
    # More rows than logger.csv is made of at a time.
    "many recordings": b"".join(
        recording(header=b"LoggeMANY-%03d" % (k % 50), start=stamp_of(datetime.datetime(2014, 5, 1, 8, k % 60, k % 60)),
                  stop=stamp_of(datetime.datetime(2014, 5, 1 + k % 3, 9, 0, k % 60)), count=224 - k % 3,
                  samples=[(k * i) % 256 - 128 for i in range(224)]) for k in range(160)),
    "a day and more between the stamps":
        recording(start=stamp_of(datetime.datetime(2014, 1, 23, 21, 24, 21)),
                  stop=stamp_of(datetime.datetime(2014, 1, 26, 5, 24, 20)), count=224, samples=range(224))
        + recording(start=stamp_of(datetime.datetime(1999, 12, 31, 23, 59, 50)),
                    stop=stamp_of(datetime.datetime(2000, 1, 1, 0, 0, 9)), count=8, samples=range(8)),
}


@pytest.mark.parametrize("data", HAND_MADE.values(), ids=HAND_MADE.keys())
def test_hand_made_files(data, convert):
    check_against_converter(data, convert)


def test_values_take_arithmetic_as_read_csv_gives_them(convert):
    data = recording(count=5, samples=[127, -128, -1, 0, 20])
    rows = logger2csv.read_logger(memoryview(data))
    csv = pd.read_csv(io.BytesIO(convert(data)[1]), header=None, names=["start", "elapsed", "value"])
    assert rows["value"].dtype == csv["value"].dtype == np.int64
    assert (rows["value"] * 9 / 5 + 32).max() == 127 * 9 / 5 + 32
    assert (rows["value"] * 1000).tolist() == [127000, -128000, -1000, 0, 20000]
    assert rows["value"].abs().max() == 128


MANY = bytearray(b"".join(recording(header=b"LoggeMANY-%03d" % k, count=2, samples=[-128, 127]) for k in range(200)))
DTYPES = {
    "small values": ({"value": "int8"}, "value", "int8", None),
    "values as floats": ({"value": np.float32}, "value", "float32", None),
    "values that do not fit": ({"value": "uint8"}, "value", None, "the value -128 does not fit in uint8"),
    "recordings that do not fit": ({"recording": "int8"}, "recording", None, "the recording 199 does not fit in int8"),
    "wider recordings": ({"recording": "int64"}, "recording", "int64", None),
    "headers as text": ({"header": "object"}, "header", "object", None),
    "headers as pandas' strings": ({"header": "string"}, "header", "string", None),
    "elapsed as float32": ({"elapsed": "float32"}, "elapsed", "float32", None),
}


@pytest.mark.parametrize("dtype, column, expected, error", DTYPES.values(), ids=DTYPES.keys())
def test_other_dtypes_on_request(dtype, column, expected, error):
    plain = logger2csv.read_logger(MANY)
    if error:
        with pytest.raises(ValueError, match=error):
            logger2csv.read_logger(MANY, dtype=dtype)
        return
    joined = pd.concat(logger2csv.read_logger(MANY, dtype=dtype, chunksize=7))
    for rows in (logger2csv.read_logger(MANY, dtype=dtype), joined):
        assert str(rows[column].dtype) == expected
        pd.testing.assert_frame_equal(rows.astype({column: plain[column].dtype}), plain)
        assert rows.drop(columns=column).dtypes.equals(plain.drop(columns=column).dtypes)


def test_categories_with_nrows_as_without():
    # The first rows come a few recordings at a time; joined, they keep the
    # dtypes asked for, as read_csv(nrows=) gives them.
    dtype = {"value": "category", "recording": "category", "elapsed": "category"}
    for nrows in (5, 399):
        rows = logger2csv.read_logger(MANY, dtype=dtype, nrows=nrows)
        assert {column: str(rows[column].dtype) for column in dtype} == {column: "category" for column in dtype}
        pd.testing.assert_frame_equal(rows, logger2csv.read_logger(MANY, nrows=nrows).astype(dtype))


def test_dtypes_that_would_change_values_are_refused():
    # A fraction cut off, or a clock time in another unit than asked for,
    # would change the values without a word.
    sevenths = bytearray(recording(count=7, samples=range(7)) * 30)  # 60 s / 7 apart
    refused = [({"elapsed": "int64"}, "the elapsed column cannot be int64: 8.571428571428571 is not whole"),
               ({"elapsed": "uint8"}, "the elapsed column cannot be uint8: 8.571428571428571 is not whole"),
               ({"time": "datetime64[s]"}, "the time column cannot be datetime64[s]: it is datetime64[ns]"),
               ({"time": "datetime64[ms]"}, "the time column cannot be datetime64[ms]: it is datetime64[ns]")]
    for dtype, error in refused:
        for nrows in (None, 100):
            with pytest.raises(ValueError, match=re.escape(error)):
                logger2csv.read_logger(sevenths, dtype=dtype, nrows=nrows)
    # Whole seconds are whole numbers.
    seconds = bytearray(recording(count=3, samples=[1, 2, 3], stop=stamp(0x14, 0x01, 0x13, 0x09, 0x30, 0x07)))
    rows = logger2csv.read_logger(seconds, dtype={"elapsed": "int64", "time": "datetime64[ns]"})
    assert rows["elapsed"].dtype == np.int64 and rows["elapsed"].tolist() == [0, 1, 2]
    assert rows["time"].dtype == "M8[ns]"


def test_dtype_arguments_are_checked():
    with pytest.raises(ValueError, match="dtype names 'values', which is no column: recording, header, time, "
                                         "elapsed, value"):
        logger2csv.read_logger(MANY, dtype={"values": "int8"})
    with pytest.raises(TypeError, match="dtype must map column names to dtypes, not str"):
        logger2csv.read_logger(MANY, dtype="int8")
    with pytest.raises(TypeError, match="dtype of 'value'"):
        logger2csv.read_logger(MANY, dtype={"value": "no such type"})


# -- Random files --------------------------------------------------------------

dates = st.datetimes(min_value=datetime.datetime(1969, 1, 1), max_value=datetime.datetime(2068, 12, 31, 23, 59, 59))
raw_stamps = st.binary(min_size=7, max_size=7)


@st.composite
def stamp_pairs(draw):
    start = draw(dates)
    kind = draw(st.sampled_from(["later", "other date", "not a date", "raw"]))
    if kind == "later":  # within a day, or whole days on
        stop = start + datetime.timedelta(seconds=draw(st.one_of(st.integers(-2, 4 * 86400),
                                                                 st.sampled_from([86399, 86400, 86401]))))
        stop = stamp_of(min(stop, datetime.datetime(2068, 12, 31)))
    elif kind == "other date":
        stop = stamp_of(draw(dates))
    else:
        stop = draw(raw_stamps)
    start = stamp_of(start)
    if kind == "not a date":  # one field made invalid
        field = draw(st.sampled_from([0, 1, 2, 3, 5, 6]))
        start = start[:field] + bytes([draw(st.sampled_from([0x0a, 0x3a, 0x60, 0x99, 0x00, 0x13, 0x24, 0x32]))]) \
            + start[field + 1:]
    return draw(st.permutations([start, stop])) if kind == "raw" else [start, stop]


@st.composite
def recordings(draw):
    start, stop = draw(stamp_pairs())
    header = b"Logge" + bytes(draw(st.lists(st.integers(1, 255), min_size=8, max_size=8)))
    count = draw(st.one_of(st.integers(0, 255), st.sampled_from([0, 1, 2, 3, 7, 8, 24, 40, 223, 224, 225, 255])))
    block = bytearray(recording(header=header, start=start, stop=stop, count=count))
    block[14:17] = draw(st.binary(min_size=3, max_size=3))
    block[32:] = draw(st.binary(min_size=224, max_size=224))
    return bytes(block)


near_misses = st.sampled_from([b"LoggeABC\0EFGH\0", b"LoggeABCDEFGHI", b"loggeABCDEFGH\0", b"\0" * 14, b"\xff" * 14])
other_blocks = st.one_of(st.binary(min_size=BLOCK, max_size=BLOCK),
                         st.builds(lambda head, rest: head + rest, near_misses,
                                   st.binary(min_size=BLOCK - 14, max_size=BLOCK - 14)))
logger_files = st.builds(lambda blocks, tail: b"".join(blocks) + tail,
                         st.lists(st.one_of(recordings(), recordings(), recordings(), other_blocks), min_size=1,
                                  max_size=12),
                         st.binary(max_size=BLOCK - 1))


@settings(max_examples=120, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture,
                                                                  HealthCheck.too_slow])
@given(data=logger_files)
def test_random_files(data, convert):
    check_against_converter(data, convert)
