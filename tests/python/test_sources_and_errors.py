"""Every kind of source gives the same frames; files that are missing, empty,
cut short or no logger.bin at all give an error naming them or no rows."""

import gzip
import io
import os
import pathlib
import struct
import subprocess
import threading
import warnings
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
    return pd.concat(chunks)


def messages(caught):
    """The package's warnings among those caught (a test's own unclosed
    files give others)."""
    return [str(warning.message) for warning in caught if warning.category is logger2csv.Logger2csvWarning]


def spread(data):
    """`data` with a zero byte after each of its bytes."""
    out = np.zeros(2 * len(data), dtype=np.uint8)
    out[::2] = np.frombuffer(data, dtype=np.uint8)
    return out.tobytes()


# Paths as open() takes them; contents as a buffer; file objects.
SOURCES = {
    "str path": lambda path: str(path),
    "pathlib path": lambda path: pathlib.Path(path),
    "bytes path": lambda path: os.fsencode(path),
    "path from ~": lambda path: os.path.join("~", os.path.basename(path)),
    "bytearray": lambda path: bytearray(pathlib.Path(path).read_bytes()),
    "memoryview": lambda path: memoryview(pathlib.Path(path).read_bytes()),
    "memoryview with gaps": lambda path: memoryview(spread(pathlib.Path(path).read_bytes()))[::2],
    "numpy array": lambda path: np.fromfile(path, dtype=np.uint8),
    "buffered file": lambda path: open(path, "rb"),
    "unbuffered file": lambda path: open(path, "rb", buffering=0),
    "BytesIO": lambda path: io.BytesIO(pathlib.Path(path).read_bytes()),
}


@pytest.mark.parametrize("make", SOURCES.values(), ids=SOURCES.keys())
def test_every_source_gives_the_same_frames(make, tmp_path, monkeypatch):
    # The example and more, to go past several windows in the chunks.
    monkeypatch.setenv("HOME", str(tmp_path))
    path = tmp_path / "logger.bin"
    path.write_bytes(EXAMPLE_BYTES * 3 + b"Logge")
    with pytest.warns(logger2csv.Logger2csvWarning):
        expected_rows, expected_chunks, expected_recordings = read_all(lambda: str(path))
    assert len(expected_rows) == 3 * 219 and len(expected_chunks) > 5
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        rows, chunks, recordings = read_all(lambda: make(path))
    # Each read says what it leaves out, naming a file by its path.
    source = make(path)
    name = path if isinstance(source, (str, bytes, os.PathLike)) or hasattr(source, "name") \
        else f"<{type(source).__name__}>"
    assert messages(caught) == 3 * [f"the last 5 bytes of {name} are not a whole block and were ignored"]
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
        writer.join(timeout=60)
        if writer.is_alive():  # the pipe was never opened for reading: let the writer go
            os.close(os.open(pipe, os.O_RDONLY | os.O_NONBLOCK))
            writer.join(timeout=60)
    assert not writer.is_alive()
    pd.testing.assert_frame_equal(rows, logger2csv.read_logger(memoryview(EXAMPLE_BYTES * 2)))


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
    "logger.csv given by mistake": logger2csv.to_csv_bytes(logger2csv.read_logger(EXAMPLE),
                                                          logger2csv.read_recordings(EXAMPLE)),
    "logger.bin compressed": gzip.compress(EXAMPLE_BYTES, mtime=0),
    "random bytes": np.random.default_rng(3).integers(0, 256, 10 * BLOCK, dtype=np.uint8).tobytes(),
    "a recording without samples": recording(count=0),
    "erased flash": b"\xff" * (4 * BLOCK),
}


def converter_notes(exe, data, directory, name):
    """The converter's notes on standard error for `data`, the file named
    `name` in them, as the reader's warnings are to say them."""
    directory.mkdir()
    (directory / "logger.bin").write_bytes(data)
    done = subprocess.run([exe], cwd=directory, capture_output=True, timeout=60, check=True)
    return [line.replace("logger.bin", name) for line in done.stderr.decode().splitlines()]


@pytest.mark.parametrize("data", NO_ROWS.values(), ids=NO_ROWS.keys())
def test_files_without_rows_say_so_as_the_converter_does(data, exe, tmp_path):
    path = tmp_path / "logger.bin"
    path.write_bytes(data)
    notes = converter_notes(exe, data, tmp_path / "run", str(path))
    # A logger with nothing logged says nothing: no warning, no error.
    assert (notes == []) == (data in (b"", NO_ROWS["a recording without samples"]))
    expected = logger2csv.read_logger(EXAMPLE).iloc[:0]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        frames = [logger2csv.read_logger(path), logger2csv.read_logger(path, nrows=10),
                  *logger2csv.read_logger(open(path, "rb"), chunksize=5)]
        recordings = logger2csv.read_recordings(path)
    assert messages(caught) == notes * 4
    for rows in frames:
        assert list(rows.columns) == list(expected.columns) and len(rows) == 0
        assert rows.dtypes.astype(str).to_dict() == expected.dtypes.astype(str).to_dict()
    assert recordings.dtypes.astype(str).to_dict() == \
        logger2csv.read_recordings(EXAMPLE).dtypes.astype(str).to_dict()
    assert len(recordings) == (1 if data == NO_ROWS["a recording without samples"] else 0)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        logger2csv.read_logger(bytearray(data))
    assert messages(caught) == [note.replace(str(path), "<bytearray>") for note in notes]


def test_a_trailing_part_of_a_block_is_ignored_and_said(exe, tmp_path):
    path = tmp_path / "logger.bin"
    data = recording(count=2, samples=[4, 5]) + recording(count=3, samples=[1, 2, 3])[:BLOCK - 1]
    path.write_bytes(data)
    notes = converter_notes(exe, data, tmp_path / "run", str(path))
    assert notes == [f"the last 255 bytes of {path} are not a whole block and were ignored"]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert logger2csv.read_logger(path)["value"].tolist() == [4, 5]
        assert logger2csv.read_recordings(path)["block"].tolist() == [0]
        for chunk in logger2csv.read_logger(open(path, "rb"), chunksize=1):
            assert chunk["value"].tolist() == [4, 5]
    assert messages(caught) == notes * 3
    # Each shown at the caller's line, not the package's.
    assert {warning.filename for warning in caught if warning.category is logger2csv.Logger2csvWarning} == {__file__}
    # Where the caller makes them errors, they are.
    with warnings.catch_warnings():
        warnings.simplefilter("error", logger2csv.Logger2csvWarning)
        with pytest.raises(logger2csv.Logger2csvWarning, match="the last 255 bytes of"):
            logger2csv.read_logger(path)
        with pytest.raises(UserWarning, match="the last 255 bytes of"):
            next(logger2csv.read_logger(path, chunksize=1))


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
    with pytest.raises(TypeError, match=r"cannot read a int: give a path \(str, bytes, os.PathLike\), a binary "
                                        r"file object, or a file's contents as a buffer \(bytearray, memoryview, "
                                        r"numpy array\)"):
        read(256)
    # Contents given as bytes are taken as a path, as open() takes them,
    # and the mistake is named.
    with pytest.raises(ValueError, match="bytes are a path, as for open"):
        read(EXAMPLE_BYTES)
    with pytest.raises(FileNotFoundError):
        read(b"Logge")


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
