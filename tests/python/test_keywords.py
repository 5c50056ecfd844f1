"""pandas' reader keywords as read_logger() takes them: columns, nrows, and
chunks read through a context manager."""

import io
import os
import tracemalloc

import pandas as pd
import pytest

import logger2csv
from conftest import EXAMPLE
from logger_bin import BLOCK, recording

EXAMPLE_BYTES = EXAMPLE.read_bytes()
# The example's recordings with noise between, several times over.
FILE = memoryview((EXAMPLE_BYTES + b"\xff" * BLOCK) * 4)
WHOLE = logger2csv.read_logger(FILE, tz="Europe/Berlin")

COLUMNS = [["time", "value"], ["value"], ["header"], ["value", "recording", "header"], ["elapsed", "time"], []]


@pytest.mark.parametrize("columns", COLUMNS, ids=lambda columns: ",".join(columns) or "none")
def test_only_the_columns_asked_for_in_their_order(columns):
    expected = WHOLE[columns]
    pd.testing.assert_frame_equal(logger2csv.read_logger(FILE, columns=columns, tz="Europe/Berlin"), expected)
    chunks = list(logger2csv.read_logger(FILE, columns=columns, tz="Europe/Berlin", chunksize=100))
    assert len(chunks) > 2
    pd.testing.assert_frame_equal(pd.concat(chunks), expected)
    pd.testing.assert_frame_equal(logger2csv.read_logger(FILE, columns=columns, tz="Europe/Berlin", nrows=300),
                                  logger2csv.read_logger(FILE, tz="Europe/Berlin", nrows=300)[columns])


def test_two_columns_take_less_memory(tmp_path):
    path = tmp_path / "logger.bin"
    path.write_bytes(b"".join(recording(header=b"LoggeMEM-%04d" % (k % 9), count=224, samples=range(224))
                              for k in range(4000)))  # 896,000 rows
    peaks = {}
    for columns in (None, ["time", "value"]):
        tracemalloc.start()
        try:
            frame = logger2csv.read_logger(path, columns=columns)
            peaks[columns is None] = tracemalloc.get_traced_memory()[1]
        finally:
            tracemalloc.stop()
        del frame
    # 16 bytes a row rather than 29, and no row's recording or elapsed time
    # made on the way.
    assert peaks[False] < 0.7 * peaks[True], peaks


@pytest.mark.parametrize("nrows", [0, 1, 2, 3, 218, 219, 220, 875, 876, 10**6])
def test_the_first_rows(nrows):
    expected = WHOLE.iloc[:nrows].copy()
    # Their header categories are those of the rows read, as pandas.read_csv
    # gives a category column of the rows it read.
    expected["header"] = expected["header"].cat.remove_unused_categories()
    pd.testing.assert_frame_equal(logger2csv.read_logger(FILE, nrows=nrows, tz="Europe/Berlin"), expected,
                                  check_index_type=False)
    chunks = list(logger2csv.read_logger(FILE, nrows=nrows, chunksize=7, tz="Europe/Berlin"))
    assert all(len(chunk) <= 7 or chunk["recording"].nunique() == 1 for chunk in chunks)
    pd.testing.assert_frame_equal(pd.concat(chunks), expected, check_index_type=False)


class Counted(io.RawIOBase):
    """A file object that counts the bytes read from it."""

    def __init__(self, data):
        self.data, self.at, self.read_bytes = bytes(data), 0, 0

    def readable(self):
        return True

    def readinto(self, buffer):
        piece = self.data[self.at:self.at + len(buffer)]
        buffer[:len(piece)] = piece
        self.at += len(piece)
        self.read_bytes += len(piece)
        return len(piece)


def test_the_first_rows_of_a_large_file_read_only_its_start():
    source = Counted(EXAMPLE_BYTES * 5000)
    rows = logger2csv.read_logger(source, nrows=10)
    assert rows["value"].tolist() == WHOLE["value"].iloc[:10].tolist()
    assert source.read_bytes <= logger2csv._chunks.WINDOW_BLOCKS * BLOCK < len(source.data) / 8  # one window


def test_chunks_in_a_with_block(tmp_path):
    path = tmp_path / "logger.bin"
    path.write_bytes(EXAMPLE_BYTES * 100)
    before = set(os.listdir("/proc/self/fd"))
    with logger2csv.read_logger(path, chunksize=10) as reader:
        assert isinstance(reader, logger2csv.LoggerChunks)
        first = next(reader)
        assert len(set(os.listdir("/proc/self/fd")) - before) == 1  # the file, while it is read
        second = reader.get_chunk()
    assert set(os.listdir("/proc/self/fd")) == before
    assert second.index[0] == first.index[-1] + 1
    with pytest.raises(StopIteration):
        next(reader)
    # A file object given is the caller's: it stays open.
    with open(path, "rb") as opened:
        with logger2csv.read_logger(opened, chunksize=10) as reader:
            next(reader)
        assert not opened.closed
    reader = logger2csv.read_logger(path, chunksize=10)
    reader.close()  # never started: nothing was opened
    assert set(os.listdir("/proc/self/fd")) == before


def test_keyword_arguments_are_checked():
    for nrows in (-1, 2.5, True):
        with pytest.raises(ValueError, match=f"nrows must be a whole number of rows from 0, not {nrows!r}"):
            logger2csv.read_logger(FILE, nrows=nrows)
    with pytest.raises(ValueError, match="columns names 'values', which is no column"):
        logger2csv.read_logger(FILE, columns=["time", "values"])
    with pytest.raises(ValueError, match="columns names a column twice"):
        logger2csv.read_logger(FILE, columns=["time", "time"])
    with pytest.raises(TypeError, match="columns must be a list of column names, not str"):
        logger2csv.read_logger(FILE, columns="time")
