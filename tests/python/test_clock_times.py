"""The shared table of clock times (tests/data/clock_times.tsv), through
read_recordings() and read_logger(): one file with a recording per case."""

import csv

import pandas as pd
import pytest

import logger2csv
from conftest import ROOT
from logger_bin import recording, stamp


def table():
    with open(ROOT / "tests" / "data" / "clock_times.tsv", encoding="utf-8", newline="") as file:
        lines = [line for line in file if not line.startswith("#")]
    return list(csv.DictReader(lines, delimiter="\t"))


CASES = table()


def stamp_of_text(text):
    return stamp(*(int(part, 16) for part in text.split()))


@pytest.fixture(scope="module")
def read():
    """The table's cases as recordings of one file, their frames, and each
    case's rows."""
    data = b"".join(recording(start=stamp_of_text(case["start"]), stop=stamp_of_text(case["stop"]),
                              count=int(case["count"]), samples=[1] * 224) for case in CASES)
    recordings = logger2csv.read_recordings(memoryview(data))
    rows = logger2csv.read_logger(memoryview(data))
    return recordings, rows, {number: part for number, part in rows.groupby("recording")}


def same_time(value, text):
    """Whether a clock time is the table's ("-": none)."""
    return value is pd.NaT if text == "-" else value == pd.Timestamp(text)


def test_the_table_is_read():
    assert len(CASES) >= 30
    assert list(CASES[0]) == ["case", "start", "stop", "count", "duration", "multi_day", "span", "start_time",
                              "stop_time", "last_elapsed", "last_sample"]


@pytest.mark.parametrize("k", range(len(CASES)), ids=[case["case"] for case in CASES])
def test_clock_times(k, read):
    case = CASES[k]
    recordings, rows, by_recording = read
    listed = recordings.iloc[k]
    assert listed["duration"] == float(case["duration"])
    assert listed["multi_day"] == (case["multi_day"] == "yes")
    assert listed["clock_span"] == float(case["span"])
    assert same_time(listed["start"], case["start_time"])
    assert same_time(listed["stop"], case["stop_time"])
    assert listed["count"] == int(case["count"])
    assert listed["samples"] == min(int(case["count"]), 224)

    own = by_recording.get(k)
    if case["last_elapsed"] == "-":
        assert own is None
        return
    assert len(own) == listed["samples"]
    last_line = logger2csv.to_csv_bytes(own.tail(1), recordings).decode()
    assert last_line.split(",")[1] == case["last_elapsed"]
    assert same_time(own["time"].iat[-1], case["last_sample"])
    assert same_time(own["time"].iat[0], case["start_time"])
