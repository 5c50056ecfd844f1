"""logger2csv.dask.read_loggers() on a cluster of two worker processes (or,
where only the graph matters, Dask's synchronous scheduler), against
read_logger() of each file. Every wait on the cluster has a limit."""

import datetime
import os
import pickle
import re
import threading
import time
import warnings

import dask
import distributed
import pandas as pd
import pytest

import logger2csv
import logger2csv.dask
from conftest import EXAMPLE
from logger_bin import recording, stamp

WAIT = 120  # seconds for any one computation on the cluster


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=50, timeout=WAIT) as cluster, \
            distributed.Client(cluster, timeout=WAIT) as client:
        yield client


def computed(client, collection):
    return client.compute(collection).result(timeout=WAIT)


def synchronously(collection):
    return collection.compute(scheduler="sync")


@pytest.fixture(scope="module")
def loggers(tmp_path_factory):
    """Three files, one in a folder below: the example, one of many small
    recordings between noise (and a trailing part of a block), one without
    recordings."""
    root = tmp_path_factory.mktemp("loggers")
    (root / "site" / "cold room").mkdir(parents=True)
    many = b"".join(recording(header=b"LoggeROOM-%03d" % (k % 3), count=k % 9, samples=[k] * 8)
                    + b"\xff" * 256 * (k % 2) for k in range(40)) + b"\x01" * 100
    files = {root / "a.bin": EXAMPLE.read_bytes(), root / "site" / "cold room" / "b.bin": many,
             root / "site" / "c.bin": b"\x89PNG" * 100}
    for path, data in files.items():
        path.write_bytes(data)
    return root, sorted(str(path) for path in files)


def expected(paths, **options):
    frames = [logger2csv.read_logger(path, **options) for path in paths]
    for path, frame in zip(paths, frames):
        frame.insert(0, "file", path)
    rows = pd.concat(frames, ignore_index=True)
    rows["file"] = pd.Categorical(rows["file"], categories=paths)
    rows["header"] = rows["header"].astype("category")
    return rows


def same_frame(computed_rows, paths, **options):
    computed_rows = computed_rows.reset_index(drop=True)
    computed_rows["file"] = computed_rows["file"].cat.set_categories(paths)
    computed_rows["header"] = computed_rows["header"].astype(str).astype("category")
    pd.testing.assert_frame_equal(computed_rows, expected(paths, **options))


@pytest.mark.parametrize("blocks_per_partition, partitions", [(None, 3), (1000, 3), (4, 2 + 15 + 1), (1, 7 + 60 + 1)])
def test_the_files_as_one_frame(blocks_per_partition, partitions, loggers, client):
    root, paths = loggers
    rows = logger2csv.dask.read_loggers(os.path.join(root, "**", "*.bin"), blocks_per_partition=blocks_per_partition)
    assert rows.npartitions == partitions
    assert list(rows.columns) == ["file", "recording", "header", "time", "elapsed", "value"]
    result = computed(client, rows)
    assert result.dtypes.astype(str).to_dict() == rows.dtypes.astype(str).to_dict()
    # Unknown to the collection until computed; then the paths of the files
    # with rows, in the files' order (Dask leaves empty partitions out).
    assert not rows["file"].cat.known
    with_rows = [path for path in paths if not path.endswith("c.bin")]
    assert list(result["file"].cat.categories) == with_rows
    same_frame(result, paths)


def test_the_file_categories_when_asked_for(loggers):
    root, paths = loggers
    rows = logger2csv.dask.read_loggers(os.path.join(root, "**", "*.bin"), blocks_per_partition=4)
    with pytest.raises(NotImplementedError, match="unknown categories"):
        rows["file"].cat.categories
    with dask.config.set(scheduler="sync"):
        # Every file's path, that of a file without rows too, in the files'
        # order, and each row coded by its file.
        known = rows["file"].cat.as_known()
        assert list(known.cat.categories) == paths
        codes = synchronously(known.cat.codes)
        files = synchronously(rows["file"]).astype(str)
        assert (codes.to_numpy() == files.map(paths.index).to_numpy()).all()
        assert set(codes) == {paths.index(path) for path in paths if not path.endswith("c.bin")}


def test_a_query_per_logger_and_month(loggers, client):
    """The recipe of docs/python.md: excursions above a value per logger per
    month."""
    root, paths = loggers
    rows = logger2csv.dask.read_loggers(os.path.join(root, "**", "*.bin"), blocks_per_partition=4)
    counted = computed(client, excursions(rows, 20))
    whole = expected(paths)
    whole = whole[whole["value"] > 20]
    whole = whole.groupby(["file", "header", whole["time"].dt.strftime("%Y-%m").rename("month")],
                          observed=True)["value"].count()
    assert counted.sort_index().to_dict() == whole[whole > 0].sort_index().to_dict()
    assert len(counted) >= 3


def excursions(rows, limit):
    above = rows[rows["value"] > limit]
    month = above["time"].dt.strftime("%Y-%m").rename("month")
    counts = above.groupby(["file", "header", month], observed=True)["value"].count()
    return counts[counts > 0]  # Dask gives the categories' other combinations too, as 0


def test_cost_per_file_does_not_grow_with_the_files(tmp_path):
    """A task, the frame it gives and the collection's meta are as large for
    a fleet of 1,500 files as for one of 3 (they held every path, and grew
    with the square of the files in all)."""
    sizes = {}
    for files in (3, 1500):
        folder = tmp_path / str(files)
        folder.mkdir()
        for k in range(files):
            (folder / f"logger-{k:05d}.bin").write_bytes(EXAMPLE.read_bytes())
        rows = logger2csv.dask.read_loggers(str(folder / "*.bin"))
        graph = dict(rows.__dask_graph__())
        first = rows.__dask_keys__()[0]
        assert len(graph) == files
        partition = synchronously(rows.get_partition(0))
        assert len(partition) == 219
        sizes[files] = (len(pickle.dumps(graph[first])), len(pickle.dumps(partition)),
                        len(pickle.dumps(rows._meta)))
    few, many = sizes[3], sizes[1500]
    path_growth = len(str(tmp_path / "1500")) - len(str(tmp_path / "3"))
    for small, large in zip(few, many):
        assert large <= small + 2 * path_growth, sizes


def test_a_file_changed_since_the_frame_was_made(tmp_path, client):
    """Never rows of an old version, nor of two: a frame made after a change
    reads the file anew whatever was persisted; one made before reads a
    whole file as it is then, unless it became shorter, and refuses any
    change to a file read in pieces."""
    path = tmp_path / "logger.bin"
    path.write_bytes(EXAMPLE.read_bytes())
    paths = [str(path)]
    persisted = logger2csv.dask.read_loggers(paths).persist()
    whole = logger2csv.dask.read_loggers(paths)
    in_pieces = logger2csv.dask.read_loggers(paths, blocks_per_partition=2)
    distributed.wait(persisted, timeout=WAIT)
    assert len(computed(client, persisted)) == 219
    # The same files give the same tasks, with any kind of zone.
    for tz in (None, "Europe/Berlin", datetime.timezone(datetime.timedelta(hours=1))):
        assert logger2csv.dask.read_loggers(paths, tz=tz).__dask_keys__() == \
            logger2csv.dask.read_loggers(paths, tz=tz).__dask_keys__()

    # The logger appends a recording of 5 samples.
    with open(path, "ab") as file:
        file.write(recording(count=5, samples=[1, 2, 3, 4, 5]))
    after = logger2csv.dask.read_loggers(paths)
    assert set(after.__dask_keys__()).isdisjoint(persisted.__dask_keys__())
    result = computed(client, after)
    assert len(result) == 224 == len(logger2csv.read_logger(path))
    same_frame(result, paths)
    # A frame made before reads the file as it is now (on the cluster, its
    # tasks are those persisted, which give the file as it was when both
    # frames were made: never older than the frame).
    same_frame(synchronously(whole), paths)
    with pytest.raises(logger2csv.dask.FileChangedError, match=re.escape(str(path)) + " changed after"):
        computed(client, in_pieces)

    # Rewritten in place with as many bytes, or shortened.
    for change in ("same size", "shorter"):
        whole = logger2csv.dask.read_loggers(paths)
        in_pieces = logger2csv.dask.read_loggers(paths, blocks_per_partition=3)
        size = os.path.getsize(path)
        if change == "shorter":
            os.truncate(path, size - 256)
        else:
            data = bytearray(path.read_bytes())
            data[32] ^= 0x7F
            path.write_bytes(bytes(data))
            # The clock's granularity may give the same time within a few ms.
            status = os.stat(path)
            os.utime(path, ns=(status.st_atime_ns, status.st_mtime_ns + 1_000_000))
        for frame in ([in_pieces] if change == "same size" else [in_pieces, whole]):
            with pytest.raises(logger2csv.dask.FileChangedError, match=re.escape(str(path))):
                computed(client, frame)
            with pytest.raises(logger2csv.dask.FileChangedError, match=re.escape(str(path))):
                synchronously(frame)
        if change == "same size":
            same_frame(computed(client, whole), paths)


def test_a_file_written_while_it_is_read(tmp_path, monkeypatch):
    """A whole file is read as it was when opened, however often a logger
    appends to it meanwhile; one rewritten in place while it is read is read
    again, and refused when it is rewritten each time; one cut short while it
    is read is refused."""
    path = tmp_path / "logger.bin"
    reader = logger2csv.read_logger
    reads = []

    def rewrite(data):
        path.write_bytes(data)
        status = os.stat(path)  # the clock's granularity may give the same time
        os.utime(path, ns=(status.st_atime_ns, status.st_mtime_ns + 1_000_000))

    changes = {
        "append": lambda data: path.write_bytes(data + recording(count=5, samples=[len(reads)] * 5)),
        "first block": lambda data: rewrite(bytes([data[0] ^ 0x20]) + data[1:]),  # "logge": no recording
        "last block": lambda data: rewrite(data[:-256] + recording(count=3, samples=[len(reads)] * 3)),
        "first block, appended": lambda data: rewrite(bytes([data[0] ^ 0x20]) + data[1:] + recording(count=2)),
        "last block, appended": lambda data: rewrite(data[:-256] + recording(count=3) + recording(count=2)),
        "a sample": lambda data: rewrite(data[:40] + bytes([data[40] ^ 1]) + data[41:]),
        "cut short": lambda data: path.write_bytes(data[:-256]),
    }

    def changing_reader(source, **options):
        rows = reader(source, **options)
        if getattr(source, "name", None) != str(path):  # the frame's empty meta
            return rows
        reads.append(len(rows))
        if len(reads) <= times:
            changes[change](path.read_bytes())
        return rows

    monkeypatch.setattr(logger2csv, "read_logger", changing_reader)
    for change in changes:
        for times in (1, 2, 3, 10):
            path.write_bytes(EXAMPLE.read_bytes())
            rows = logger2csv.dask.read_loggers([str(path)])
            first = reader(str(path))
            reads.clear()
            if change == "cut short":
                with pytest.raises(logger2csv.dask.FileChangedError,
                                   match=re.escape(f"{path} became shorter while it was read: it had 1792 bytes "
                                                   "when opened and has 1536")):
                    synchronously(rows)
                assert len(reads) == 1
            elif change == "append":
                # The rows of the file as it was when opened: one read.
                result = synchronously(rows).drop(columns="file")
                assert reads == [len(first)]
                pd.testing.assert_frame_equal(result, first)
            elif times < 3:
                # Rewritten in place: read again, and the rows are of the file
                # as it was at the read that found no change.
                result = synchronously(rows)
                assert len(reads) == times + 1
                same_frame(result, [str(path)])
            else:
                with pytest.raises(logger2csv.dask.FileChangedError,
                                   match=re.escape(f"{path} was rewritten while it was read, each of the 3 times")):
                    synchronously(rows)
                assert len(reads) == 3


def test_a_file_a_logger_appends_to_often(tmp_path):
    """A logger that appends a block every few milliseconds to a file of
    some megabytes: each read gives the rows of the file as it was at some
    moment, never an error."""
    path = tmp_path / "logger.bin"
    blocks = [recording(header=b"LoggeFAST-%03d" % (k % 7), count=4, samples=[k % 100] * 4) for k in range(30000)]
    path.write_bytes(b"".join(blocks[:8000]))  # 2 MB
    rows = logger2csv.dask.read_loggers([str(path)])
    stop = threading.Event()

    def append():
        with open(path, "ab", buffering=0) as file:
            for block in blocks[8000:]:
                if stop.is_set():
                    return
                file.write(block)
                time.sleep(0.001)

    writer = threading.Thread(target=append)
    writer.start()
    try:
        results = [synchronously(rows) for _ in range(5)]
    finally:
        stop.set()
        writer.join(timeout=60)
    assert not writer.is_alive()
    # The reads ran while the logger appended: some saw the file longer
    # than it was when the frame was made.
    assert max(len(result) for result in results) > 8000 * 4
    everything = logger2csv.read_logger(path)
    for result in results:
        assert len(result) % 4 == 0 and len(result) >= 8000 * 4
        pd.testing.assert_frame_equal(result.drop(columns="file").reset_index(drop=True),
                                      everything.iloc[:len(result)], check_categorical=False)


def test_files_that_are_gone(tmp_path, client):
    kept, gone = tmp_path / "kept.bin", tmp_path / "gone.bin"
    for path in (kept, gone):
        path.write_bytes(EXAMPLE.read_bytes())
    # Gone after it was listed (or named) and before the frame is made ...
    listed = [str(kept), str(gone)]
    gone.unlink()
    with pytest.raises(FileNotFoundError, match=re.escape(str(gone))):
        logger2csv.dask.read_loggers(listed)
    # ... or after the frame was made.
    gone.write_bytes(EXAMPLE.read_bytes())
    for blocks_per_partition in (None, 2):
        rows = logger2csv.dask.read_loggers(listed, blocks_per_partition=blocks_per_partition)
        gone.rename(tmp_path / "elsewhere.bin")
        with pytest.raises(FileNotFoundError, match=re.escape(str(gone))):
            computed(client, rows)
        (tmp_path / "elsewhere.bin").rename(gone)


def test_what_is_not_a_regular_file(tmp_path, client):
    """A folder or a pipe is refused when the frame is made; a file that has
    become a pipe since is found changed, not waited on."""
    folder, pipe, path = tmp_path / "folder.bin", tmp_path / "pipe.bin", tmp_path / "logger.bin"
    folder.mkdir()
    os.mkfifo(pipe)
    path.write_bytes(EXAMPLE.read_bytes())
    with pytest.raises(IsADirectoryError, match=re.escape(str(folder))):
        logger2csv.dask.read_loggers([str(path), str(folder)])
    with pytest.raises(ValueError, match=re.escape(str(pipe)) + " is not a regular file"):
        logger2csv.dask.read_loggers([str(path), str(pipe)])
    for blocks_per_partition in (None, 2):
        rows = logger2csv.dask.read_loggers([str(path)], blocks_per_partition=blocks_per_partition)
        path.rename(tmp_path / "kept.bin")
        os.mkfifo(path)
        with pytest.raises(logger2csv.dask.FileChangedError, match=re.escape(str(path))):
            computed(client, rows)
        path.unlink()
        (tmp_path / "kept.bin").rename(path)


@pytest.mark.parametrize("blocks_per_partition", [None, 2])
def test_the_readers_errors_name_the_file(blocks_per_partition, tmp_path, client):
    # 2014-03-30 02:00:00 never happens in Berlin; in the file, or in a piece
    # of it.
    spring = tmp_path / "spring.bin"
    spring.write_bytes(EXAMPLE.read_bytes() + recording(start=stamp(0x14, 3, 0x30, 2, 0, 0),
                                                        stop=stamp(0x14, 3, 0x30, 2, 0, 1), count=2))
    rows = logger2csv.dask.read_loggers([str(spring)], tz="Europe/Berlin", blocks_per_partition=blocks_per_partition)
    with pytest.raises(Exception, match=re.escape(str(spring))) as raised:
        computed(client, rows)
    assert type(raised.value).__name__ == "NonExistentTimeError"
    rows = logger2csv.dask.read_loggers([str(spring)], tz="Europe/Berlin", nonexistent="NaT",
                                        blocks_per_partition=blocks_per_partition)
    assert computed(client, rows["time"].isna().sum()) == 2  # the recording whose start never happens


def test_a_zone_per_file(loggers, client):
    """A mapping or a function of the path gives each file its zone; the
    times are then UTC, each file's as read_logger() with its zone gives
    them."""
    root, paths = loggers
    zones = dict(zip(paths, ["Europe/Berlin", "America/New_York", "Asia/Kolkata"]))
    relative = {os.path.relpath(path): zone for path, zone in zones.items()}
    for tz in (zones, relative, zones.get, lambda path: zones[path]):
        for blocks_per_partition in (None, 4):
            rows = logger2csv.dask.read_loggers(paths, tz=tz, blocks_per_partition=blocks_per_partition)
            assert str(rows.dtypes["time"]) == "datetime64[ns, UTC]"
            result = computed(client, rows).reset_index(drop=True)
            assert str(result["time"].dtype) == "datetime64[ns, UTC]"
            for path in paths:
                own = logger2csv.read_logger(path, tz=zones[path])
                mine = result[result["file"] == path]
                assert len(mine) == len(own)
                assert (mine["time"].to_numpy() == own["time"].dt.tz_convert("UTC").to_numpy()).all()
    # One zone for all stays that zone.
    rows = logger2csv.dask.read_loggers(paths, tz="Europe/Berlin")
    assert str(rows.dtypes["time"]) == "datetime64[ns, Europe/Berlin]"
    same_frame(computed(client, rows), paths, tz="Europe/Berlin")


@pytest.mark.parametrize("tz, error, message", [
    ("", ValueError, r"tz is no time zone: ''"),
    ("Europe/Berln", ValueError, r"tz is no time zone: 'Europe/Berln'"),
    (5, TypeError, r"tz must be a time zone's name or a tzinfo, not 5"),
    ({"elsewhere.bin": "UTC"}, ValueError, r"tz has no time zone for .*a\.bin"),
    (lambda path: "Mars/Olympus" if path.endswith("c.bin") else "UTC", ValueError,
     r"tz\('.*c\.bin'\) is no time zone: 'Mars/Olympus'"),
    (lambda path: None, TypeError, r"tz\('.*a\.bin'\) must be a time zone's name or a tzinfo, not None"),
])
def test_zones_are_checked_before_reading(tz, error, message, loggers):
    root, paths = loggers
    with pytest.raises(error, match=message):
        logger2csv.dask.read_loggers(paths, tz=tz)


def test_warnings_name_the_file(tmp_path):
    """What read_logger() warns of, read_loggers() warns of with the file's
    path (and the piece's blocks), whole or in pieces."""
    noise = tmp_path / "noise.bin"
    noise.write_bytes(b"\x89PNG\r\n\x1a\n" * 200 + b"\x01\x02\x03")
    expected = {
        None: [f"{noise} holds no recording in its 1603 bytes",
               f"the last 67 bytes of {noise} are not a whole block and were ignored"],
        # Whether the file holds a recording is the whole file's to say.
        2: [f"{noise} holds no recording in its 1603 bytes",
            f"the last 67 bytes of {noise} (blocks 4 to 5) are not a whole block and were ignored"],
    }
    # Recordings with erased blocks between (and the recordings without
    # samples of a logger with nothing logged): pieces of erased blocks
    # alone are no news, as the whole file is none.
    erased = tmp_path / "erased.bin"
    erased.write_bytes(recording(count=3) + b"\xff" * 256 * 5 + recording(count=2) + b"\xff" * 256 * 4)
    empty = tmp_path / "empty.bin"
    empty.write_bytes(b"\xff" * 256 * 3 + recording(count=0) + b"\xff" * 256 * 3)
    for blocks_per_partition, messages in expected.items():
        for paths in ([str(noise)], [str(erased), str(noise), str(empty)]):
            rows = logger2csv.dask.read_loggers(paths, blocks_per_partition=blocks_per_partition)
            with warnings.catch_warnings(record=True) as given:
                warnings.simplefilter("always")
                synchronously(rows)
            # Dask may add warnings of its own (a client left active by
            # another test, say); the reader's are the package's own category.
            ours = [str(warning.message) for warning in given
                    if issubclass(warning.category, logger2csv.Logger2csvWarning)]
            assert sorted(ours) == sorted(messages)


def _warning_reader():
    """In a worker: read_logger() made to warn of every source it reads."""
    original = logger2csv.read_logger

    def read_logger(source, **options):
        rows = original(source, **options)
        warnings.warn(f"{source.name}: {len(rows)} rows", UserWarning)
        return rows

    read_logger.original = original
    logger2csv.read_logger = read_logger


def _plain_reader():
    logger2csv.read_logger = getattr(logger2csv.read_logger, "original", logger2csv.read_logger)


def test_warnings_in_a_worker_reach_the_client(loggers, client):
    """What the reader warns of in a worker is warned of where the frame is
    computed too, once for each partition."""
    root, paths = loggers
    rows = logger2csv.dask.read_loggers(paths, blocks_per_partition=30)
    # Whole files by their paths, pieces by their blocks (the last with the
    # bytes after its last whole block).
    names = [path for path in paths if not path.endswith("b.bin")]
    names += [f"{path} (blocks {first} to {first + 29})" for path in paths if path.endswith("b.bin")
              for first in (0, 30)]
    client.run(_warning_reader)
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            result = computed(client, rows)
            # The workers' warnings come as events, after the rows at times.
            deadline = time.monotonic() + WAIT
            while len([w for w in caught if " rows" in str(w.message)]) < len(names) and time.monotonic() < deadline:
                time.sleep(0.05)
    finally:
        client.run(_plain_reader)
    given = sorted(str(w.message) for w in caught if " rows" in str(w.message))
    counts = result.groupby(result["file"].astype(str)).size().to_dict()
    assert len(given) == len(names)
    assert [text.rsplit(": ", 1)[0] for text in given] == sorted(names)
    assert f"{paths[0]}: {counts[paths[0]]} rows" in given
    assert all(issubclass(w.category, UserWarning) for w in caught if " rows" in str(w.message))


def test_arguments(tmp_path, monkeypatch):
    with pytest.raises(FileNotFoundError, match=r"no file matches .*nothing-\*\.bin"):
        logger2csv.dask.read_loggers(str(tmp_path / "nothing-*.bin"))
    with pytest.raises(ValueError, match="no files given"):
        logger2csv.dask.read_loggers([])
    with pytest.raises(ValueError, match="blocks_per_partition must be a whole number from 1, not 0"):
        logger2csv.dask.read_loggers([str(EXAMPLE)], blocks_per_partition=0)
    with pytest.raises(ValueError, match=r"logger\.bin is given more than once"):
        logger2csv.dask.read_loggers([str(EXAMPLE), str(tmp_path / "x.bin"), str(EXAMPLE)])
    # One file by two spellings, or by a hard link.
    (tmp_path / "st").mkdir()
    (tmp_path / "st" / "logger.bin").write_bytes(EXAMPLE.read_bytes())
    os.link(tmp_path / "st" / "logger.bin", tmp_path / "linked.bin")
    monkeypatch.chdir(tmp_path)
    for other in ("./st/logger.bin", "st/../st/logger.bin", str(tmp_path / "st" / "logger.bin"), "linked.bin"):
        with pytest.raises(ValueError, match=re.escape(f"st/logger.bin and {other} are the same file; its rows "
                                                       "would be read twice")):
            logger2csv.dask.read_loggers(["st/logger.bin", other])


def test_a_path_that_is_not_utf8(tmp_path):
    """Linux names are bytes: one that is not UTF-8 is refused by name, found
    by a glob or given as bytes, before anything is read."""
    folder = os.fsencode(tmp_path) + b"/caf\xe9"
    os.mkdir(folder)
    with open(folder + b"/logger.bin", "wb") as file:
        file.write(EXAMPLE.read_bytes())
    message = re.escape(repr(folder + b"/logger.bin")) + " is not UTF-8"
    with pytest.raises(ValueError, match=message):
        logger2csv.dask.read_loggers(str(tmp_path / "**" / "*.bin"))
    with pytest.raises(ValueError, match=message):
        logger2csv.dask.read_loggers([folder + b"/logger.bin"])
