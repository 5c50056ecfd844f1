"""Every kind of source gives the same frames; files that are missing, empty,
cut short or no logger.bin at all give an error naming them or no rows."""

import io
import os
import pathlib
import struct
import threading
import zlib

import numpy as np
import pandas as pd
import pytest

import logger2csv
from conftest import EXAMPLE
from logger_bin import BLOCK, recording

EXAMPLE_BYTES = EXAMPLE.read_bytes()


def read_all(source_of):
    """read_logger(), its chunks joined, and read_recordings() of a source
    made anew for each (a file object is read once)."""
    rows = logger2csv.read_logger(source_of())
    chunks = list(logger2csv.read_logger(source_of(), chunksize=10))
    recordings = logger2csv.read_recordings(source_of())
    return rows, chunks, recordings


def joined(chunks):
    frame = pd.concat(chunks)
    frame["header"] = frame["header"].astype("category")
    return frame


def spread(data):
    """`data` with a zero byte after each of its bytes."""
    out = np.zeros(2 * len(data), dtype=np.uint8)
    out[::2] = np.frombuffer(data, dtype=np.uint8)
    return out.tobytes()


SOURCES = {
    "str path": lambda path: str(path),
    "pathlib path": lambda path: pathlib.Path(path),
    "bytes": lambda path: pathlib.Path(path).read_bytes(),
    "bytearray": lambda path: bytearray(pathlib.Path(path).read_bytes()),
    "memoryview": lambda path: memoryview(pathlib.Path(path).read_bytes()),
    "memoryview with gaps": lambda path: memoryview(spread(pathlib.Path(path).read_bytes()))[::2],
    "buffered file": lambda path: open(path, "rb"),
    "unbuffered file": lambda path: open(path, "rb", buffering=0),
    "BytesIO": lambda path: io.BytesIO(pathlib.Path(path).read_bytes()),
}


@pytest.mark.parametrize("make", SOURCES.values(), ids=SOURCES.keys())
def test_every_source_gives_the_same_frames(make, tmp_path):
    # The example and more, to go past several windows in the chunks.
    path = tmp_path / "logger.bin"
    path.write_bytes(EXAMPLE_BYTES * 3 + b"Logge")
    expected_rows, expected_chunks, expected_recordings = read_all(lambda: str(path))
    assert len(expected_rows) == 3 * 219 and len(expected_chunks) > 5
    rows, chunks, recordings = read_all(lambda: make(path))
    pd.testing.assert_frame_equal(rows, expected_rows)
    pd.testing.assert_frame_equal(joined(chunks), joined(expected_chunks))
    pd.testing.assert_frame_equal(joined(chunks), rows)
    pd.testing.assert_frame_equal(recordings, expected_recordings)


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="named pipes")
@pytest.mark.parametrize("chunksize", [None, 7])
def test_a_path_that_is_a_pipe_is_read(chunksize, tmp_path):
    pipe = tmp_path / "logger.bin"
    os.mkfifo(pipe)
    writer = threading.Thread(target=pipe.write_bytes, args=(EXAMPLE_BYTES * 2,))
    writer.start()
    try:
        rows = logger2csv.read_logger(pipe, chunksize=chunksize)
        rows = rows if chunksize is None else joined(list(rows))
    finally:
        writer.join()
    pd.testing.assert_frame_equal(rows, logger2csv.read_logger(EXAMPLE_BYTES * 2))


def test_a_file_cut_short_while_it_is_read_ends_the_rows_without_a_crash(tmp_path):
    # A logger's software may rewrite logger.bin at any moment; a mapped file
    # cut short would end the process with SIGBUS, a read just ends sooner.
    path = tmp_path / "logger.bin"
    path.write_bytes(EXAMPLE_BYTES * 2000)
    chunks = logger2csv.read_logger(path, chunksize=50)
    first = next(chunks)
    os.truncate(path, len(EXAMPLE_BYTES) * 3 + 100)
    rest = list(chunks)
    rows = joined([first, *rest])
    assert 0 < len(rows) < 2000 * 219
    assert rows["recording"].is_monotonic_increasing


def test_a_file_object_is_read_from_where_it_stands():
    source = io.BytesIO(b"\xff" * 100 + EXAMPLE_BYTES)
    source.seek(100)
    pd.testing.assert_frame_equal(logger2csv.read_logger(source), logger2csv.read_logger(EXAMPLE))


def small_png():
    """A real PNG of noise, a few blocks long."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    pixels = np.random.default_rng(7).integers(0, 256, size=(32, 1 + 32 * 3), dtype=np.uint8)
    pixels[:, 0] = 0
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(pixels.tobytes(), 0)) + chunk(b"IEND", b""))


NO_ROWS = {
    "an empty file": b"",
    "less than a block": EXAMPLE_BYTES[:BLOCK - 1],
    "a PNG": small_png(),
    # Starts "Logger reading": byte 13 is no zero byte.
    "text": b"Logger readings of the cold room, one a line\n" * 40,
    "a recording without samples": recording(count=0),
}


@pytest.mark.parametrize("data", NO_ROWS.values(), ids=NO_ROWS.keys())
def test_files_without_rows(data, tmp_path):
    path = tmp_path / "logger.bin"
    path.write_bytes(data)
    expected = logger2csv.read_logger(EXAMPLE).iloc[:0]
    for rows in (logger2csv.read_logger(path), logger2csv.read_logger(data),
                 *logger2csv.read_logger(path, chunksize=5)):
        assert list(rows.columns) == list(expected.columns)
        assert rows.dtypes.astype(str).to_dict() == expected.dtypes.astype(str).to_dict()
        assert len(rows) == 0
    assert len(list(logger2csv.read_logger(path, chunksize=5))) == 1
    recordings = logger2csv.read_recordings(path)
    assert recordings.dtypes.astype(str).to_dict() == \
        logger2csv.read_recordings(EXAMPLE).dtypes.astype(str).to_dict()
    assert len(recordings) == (1 if data == NO_ROWS["a recording without samples"] else 0)


def test_a_trailing_part_of_a_block_is_ignored(tmp_path):
    path = tmp_path / "logger.bin"
    whole = recording(count=2, samples=[4, 5])
    path.write_bytes(whole + recording(count=3, samples=[1, 2, 3])[:BLOCK - 1])
    rows = logger2csv.read_logger(path)
    assert rows["value"].tolist() == [4, 5]
    assert logger2csv.read_recordings(path)["block"].tolist() == [0]
    for chunk in logger2csv.read_logger(open(path, "rb"), chunksize=1):
        assert chunk["value"].tolist() == [4, 5]


READERS = {
    "read_logger": logger2csv.read_logger,
    "read_logger in chunks": lambda source: logger2csv.read_logger(source, chunksize=100),
    "read_recordings": logger2csv.read_recordings,
}


@pytest.mark.parametrize("read", READERS.values(), ids=READERS.keys())
def test_a_missing_file_is_named(read, tmp_path):
    missing = tmp_path / "no such folder" / "logger.bin"
    with pytest.raises(FileNotFoundError) as raised:
        read(missing)  # at once, not when the chunks are first asked for
    assert raised.value.filename == str(missing)
    assert str(missing) in str(raised.value)
    missing.parent.mkdir()
    with pytest.raises(IsADirectoryError, match="no such folder"):
        read(missing.parent)


@pytest.mark.parametrize("read", READERS.values(), ids=READERS.keys())
def test_sources_that_cannot_be_read(read, tmp_path):
    text = tmp_path / "logger.txt"
    text.write_bytes(EXAMPLE_BYTES)
    with pytest.raises(TypeError, match=r"logger\.txt is not opened in binary mode"), \
            open(text, encoding="latin-1") as opened:
        frames = read(opened)
        if not isinstance(frames, pd.DataFrame):
            list(frames)  # chunks: when the first is asked for
    with pytest.raises(TypeError, match="cannot read a int: give a path, bytes or a binary file object"):
        read(256)


def test_arguments(tmp_path):
    with pytest.raises(ValueError, match="chunksize must be a whole number of rows from 1, not 0"):
        logger2csv.read_logger(EXAMPLE, chunksize=0)
    with pytest.raises(ValueError, match="chunksize must be a whole number of rows from 1, not 2.5"):
        logger2csv.read_logger(EXAMPLE, chunksize=2.5)
    rows, recordings = logger2csv.read_logger(EXAMPLE), logger2csv.read_recordings(EXAMPLE)
    with pytest.raises(ValueError, match="recording 4 of the rows is not among the recordings given"):
        logger2csv.to_csv_bytes(rows, recordings.iloc[:4])
    with pytest.raises(ValueError, match="recording 0 of the rows is not among the recordings given"):
        logger2csv.write_csv(rows, recordings.iloc[1:], tmp_path / "logger.csv")
    assert not (tmp_path / "logger.csv").exists()
    assert logger2csv.to_csv_bytes(rows.iloc[:0], recordings) == b""
    # An elapsed time too long for logger.csv, far down the rows: refused
    # before the file is opened, which keeps its bytes.
    (tmp_path / "logger.csv").write_bytes(b"kept")
    for bad in (1e12, float("inf"), float("nan")):
        changed = rows.copy()
        changed.loc[changed.index[-1], "elapsed"] = bad
        with pytest.raises(ValueError, match="has no room in logger.csv"):
            logger2csv.write_csv(changed, recordings, tmp_path / "logger.csv")
        assert (tmp_path / "logger.csv").read_bytes() == b"kept"
