"""logger2csv.dask.read_loggers() on a cluster of two worker processes,
against read_logger() of each file."""

import os

import distributed
import pandas as pd
import pytest

import logger2csv
import logger2csv.dask
from conftest import EXAMPLE
from logger_bin import recording, stamp


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=50) as cluster, distributed.Client(cluster) as client:
        yield client


@pytest.fixture(scope="module")
def loggers(tmp_path_factory):
    """Three files, one in a folder below: the example, one of many small
    recordings between noise, one without recordings."""
    root = tmp_path_factory.mktemp("loggers")
    (root / "site" / "cold room").mkdir(parents=True)
    many = b"".join(recording(header=b"LoggeROOM-%03d" % (k % 3), count=k % 9, samples=[k] * 8)
                    + b"\xff" * 256 * (k % 2) for k in range(40))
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


@pytest.mark.parametrize("blocks_per_partition, partitions", [(None, 3), (1000, 3), (4, 2 + 15 + 1), (1, 7 + 60 + 1)])
def test_the_files_as_one_frame(blocks_per_partition, partitions, loggers, client):
    root, paths = loggers
    rows = logger2csv.dask.read_loggers(os.path.join(root, "**", "*.bin"), blocks_per_partition=blocks_per_partition)
    assert rows.npartitions == partitions
    assert list(rows.columns) == ["file", "recording", "header", "time", "elapsed", "value"]
    computed = rows.compute()
    assert computed.dtypes.astype(str).to_dict() == rows.dtypes.astype(str).to_dict()
    computed["header"] = computed["header"].astype(str).astype("category")
    pd.testing.assert_frame_equal(computed.reset_index(drop=True), expected(paths))


def test_nothing_is_read_to_build_the_frame(tmp_path, client):
    paths = [str(tmp_path / "one.bin"), str(tmp_path / "two.bin")]
    rows = logger2csv.dask.read_loggers(paths, tz="Europe/Berlin")
    assert str(rows.dtypes["time"]) == "datetime64[ns, Europe/Berlin]"
    for path in paths:
        with open(path, "wb") as file:
            file.write(EXAMPLE.read_bytes())
    computed = rows.compute()
    computed["header"] = computed["header"].astype(str).astype("category")
    pd.testing.assert_frame_equal(computed.reset_index(drop=True), expected(paths, tz="Europe/Berlin"))


def test_a_query_per_logger_and_month(loggers, client):
    """The recipe of docs/python.md: excursions above a value per logger per
    month."""
    root, paths = loggers
    rows = logger2csv.dask.read_loggers(os.path.join(root, "**", "*.bin"), blocks_per_partition=4)
    counted = excursions(rows, 20).compute()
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


def test_errors_name_the_file(tmp_path, client):
    rows = logger2csv.dask.read_loggers([str(EXAMPLE), str(tmp_path / "gone.bin")])
    with pytest.raises(FileNotFoundError, match=r"gone\.bin"):
        rows.compute()
    # 2014-03-30 02:00:00 never happens in Berlin; in a piece of the file.
    spring = tmp_path / "spring.bin"
    spring.write_bytes(EXAMPLE.read_bytes() + recording(start=stamp(0x14, 3, 0x30, 1, 0x59, 0x58),
                                                        stop=stamp(0x14, 3, 0x30, 2, 0, 1), count=2))
    rows = logger2csv.dask.read_loggers([str(spring)], tz="Europe/Berlin", blocks_per_partition=2)
    with pytest.raises(Exception, match=str(spring)) as raised:
        rows.compute()
    assert type(raised.value).__name__ == "NonExistentTimeError"
    rows = logger2csv.dask.read_loggers([str(spring)], tz="Europe/Berlin", nonexistent="NaT", blocks_per_partition=2)
    assert rows["time"].isna().sum().compute() == 1


def test_arguments(tmp_path):
    with pytest.raises(FileNotFoundError, match=r"no file matches .*nothing-\*\.bin"):
        logger2csv.dask.read_loggers(str(tmp_path / "nothing-*.bin"))
    with pytest.raises(ValueError, match="blocks_per_partition must be a whole number from 1, not 0"):
        logger2csv.dask.read_loggers([str(EXAMPLE)], blocks_per_partition=0)
    with pytest.raises(ValueError, match=r"logger\.bin is given more than once"):
        logger2csv.dask.read_loggers([str(EXAMPLE), str(tmp_path / "x.bin"), str(EXAMPLE)])
