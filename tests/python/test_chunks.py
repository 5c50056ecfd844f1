"""read_logger() in chunks: whole recordings, as many as fit, joined the same
as one read, in bounded memory."""

import os
import tracemalloc
from unittest import mock

import numpy as np
import pandas as pd
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import logger2csv
from conftest import EXAMPLE
from logger_bin import BLOCK, MAX_SAMPLES, recording


def logger_file(counts, noise_every=0):
    """Recordings of the given counts, a block of noise before every
    `noise_every`-th."""
    blocks = []
    for k, count in enumerate(counts):
        if noise_every and k % noise_every == 0:
            blocks.append(bytes([k % 256]) * BLOCK)
        blocks.append(recording(header=b"Logge%08d" % (k % 7), count=count,
                                samples=[(k + i) % 256 - 128 for i in range(MAX_SAMPLES)]))
    return b"".join(blocks)


def check_chunks(source, whole, chunksize):
    chunks = list(logger2csv.read_logger(source, chunksize=chunksize))
    assert chunks
    # Every chunk has the whole file's header categories: joined, they are
    # the frame one read gives.
    pd.testing.assert_frame_equal(pd.concat(chunks), whole)

    rows = whole.groupby("recording").size()
    previous = None
    for chunk in chunks:
        own = chunk["recording"].unique()
        # Whole recordings, and as many as fit.
        assert len(chunk) <= chunksize or len(own) == 1
        assert (rows[own].sum() == len(chunk))
        if previous is not None:
            assert previous["recording"].iat[-1] < own[0]
            assert len(previous) + rows[own[0]] > chunksize
        previous = chunk
    return chunks


# 11 and 19 hold the example's first recordings exactly, 448 two full ones.
CHUNK_SIZES = [1, 3, 8, 11, 19, 200, 224, 225, 447, 448, 10**6]


@pytest.mark.parametrize("chunksize", CHUNK_SIZES)
def test_the_example_in_chunks(chunksize):
    check_chunks(EXAMPLE, logger2csv.read_logger(EXAMPLE), chunksize)


@settings(max_examples=60, deadline=None)
@given(counts=st.lists(st.sampled_from([0, 1, 2, 5, 100, 223, 224, 255]), max_size=30),
       noise_every=st.integers(0, 3), chunksize=st.one_of(st.sampled_from(CHUNK_SIZES), st.integers(1, 700)),
       window=st.integers(1, 5), source=st.sampled_from(["bytes", "file"]), nrows=st.integers(0, 3000))
def test_chunks_across_windows(counts, noise_every, chunksize, window, source, nrows, tmp_path_factory):
    """Windows of a few blocks, so that recordings wait for the next one;
    and the first `nrows` rows from them."""
    data = logger_file(counts, noise_every)
    whole = logger2csv.read_logger(memoryview(data))
    if source == "file":
        path = tmp_path_factory.mktemp("chunks") / "logger.bin"
        path.write_bytes(data)
        data = path
    else:
        data = memoryview(data)
    with mock.patch.object(logger2csv._chunks, "WINDOW_BLOCKS", window):
        chunks = check_chunks(data, whole, chunksize)
        first = whole.iloc[:nrows].copy()
        first["header"] = first["header"].cat.remove_unused_categories()
        pd.testing.assert_frame_equal(logger2csv.read_logger(data, nrows=nrows), first, check_index_type=False)
    if not len(whole):
        assert len(chunks) == 1


def test_chunks_of_a_large_file_take_little_memory(tmp_path):
    path = tmp_path / "logger.bin"
    path.write_bytes(logger_file([224] * 9000, noise_every=5))  # 2 million rows
    tracemalloc.start()
    try:
        whole = logger2csv.read_logger(path)
        whole_peak = tracemalloc.get_traced_memory()[1]
        del whole
        tracemalloc.reset_peak()
        rows = 0
        for chunk in logger2csv.read_logger(path, chunksize=10_000):
            rows += len(chunk)
            chunk_peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert rows == 9000 * 224
    assert whole_peak > 30_000_000
    assert chunk_peak < whole_peak / 8, (chunk_peak, whole_peak)


def test_chunks_of_a_file_object_from_where_it_stands():
    data = EXAMPLE.read_bytes()
    source = open(EXAMPLE, "rb")
    source.seek(2 * BLOCK)
    chunks = list(logger2csv.read_logger(source, chunksize=9))
    assert [chunk["header"].iat[0] for chunk in chunks] == ["LoggeNIGHT-01", "LoggeEIGHTHS1", "LoggeWAVE-200"]
    assert np.concatenate([chunk["value"] for chunk in chunks]).tolist() == \
        logger2csv.read_logger(memoryview(data)[2 * BLOCK:])["value"].tolist()


def test_chunks_never_asked_for_hold_no_file(tmp_path):
    path = tmp_path / "logger.bin"
    path.write_bytes(EXAMPLE.read_bytes())
    before = set(os.listdir("/proc/self/fd"))
    chunks = logger2csv.read_logger(path, chunksize=10)
    assert set(os.listdir("/proc/self/fd")) == before
    assert sum(len(chunk) for chunk in chunks) == len(logger2csv.read_logger(path))
    with pytest.raises(FileNotFoundError, match="missing.bin"):
        logger2csv.read_logger(tmp_path / "missing.bin", chunksize=10)


def test_a_frame_of_large_arrays_equals_its_chunks_of_small_ones(tmp_path):
    """Read whole, the file's bytes and the wider columns are large enough
    to start on a huge page's boundary; in chunks of 100,000 rows, none is."""
    path = tmp_path / "logger.bin"
    path.write_bytes(logger_file([224, 255, 7] * 6000, noise_every=9))  # 18,000 recordings, 2.7 million rows, 5.1 MB
    whole = logger2csv.read_logger(path)
    assert len(whole) == 6000 * (224 + 224 + 7)
    for column in ("recording", "time", "elapsed"):
        assert whole[column].to_numpy().ctypes.data % (1 << 21) == 0, column
    check_chunks(path, whole, 100_000)


@pytest.mark.parametrize("dtype", [np.int8, np.int32, np.float64, logger2csv._library.RECORDING_DTYPE])
def test_large_arrays_start_on_a_huge_page_and_hold_every_element(dtype):
    huge = 1 << 21
    least = -(-2 * huge // np.dtype(dtype).itemsize)  # the fewest elements that start on one
    for count in [0, 1, least - 1, least, least + 3]:
        array = logger2csv._arrays.empty(count, dtype)
        assert array.shape == (count,) and array.dtype == dtype and array.flags.c_contiguous and array.flags.writeable
        if array.nbytes >= 2 * huge:
            assert array.ctypes.data % huge == 0
        raw = array.view(np.uint8)
        raw[:] = np.arange(len(raw)) % 251
        assert (raw == np.arange(len(raw)) % 251).all()


def test_a_file_a_logger_appends_to_while_it_is_read_in_chunks(tmp_path, monkeypatch):
    # The logger appends a recording of a header not seen before between the
    # listing of the headers and the rows: the chunks are those of the file
    # as it was listed, and the next read has the new recording too.
    path = tmp_path / "logger.bin"
    before = logger_file([224, 5, 0, 100] * 30, noise_every=4)
    path.write_bytes(before)
    survey = logger2csv._chunks.survey

    def then_appended(source, nrows):
        result = survey(source, nrows)
        with open(path, "ab") as logger:
            logger.write(recording(header=b"LoggeNEW-0001", count=3, samples=[1, 2, 3]))
        return result

    monkeypatch.setattr(logger2csv._chunks, "survey", then_appended)
    check_chunks(path, logger2csv.read_logger(memoryview(before)), 500)
    monkeypatch.setattr(logger2csv._chunks, "survey", survey)
    assert pd.concat(logger2csv.read_logger(path, chunksize=500))["header"].iat[-1] == "LoggeNEW-0001"
