"""Clock times placed in a time zone as a logger keeps them: each recording's
start placed in the zone, its samples following on the offset it started
with, so that a recording across a change of clocks has no NaT, no time
twice and even steps in UTC."""

import datetime
import io
import zoneinfo

import numpy as np
import pandas as pd
import pytest

import logger2csv
from conftest import EXAMPLE
from logger_bin import recording, stamp_of

BERLIN = "Europe/Berlin"
ZONE = zoneinfo.ZoneInfo(BERLIN)


def over(start, seconds, count, header=b"LoggeABCDEFGH"):
    begin = datetime.datetime.fromisoformat(start)
    return recording(header=header, start=stamp_of(begin),
                     stop=stamp_of(begin + datetime.timedelta(seconds=seconds - 1)), count=count,
                     samples=range(count))


# In Berlin, 2014-03-30 02:00 is 03:00 (02:xx never happens); 2014-10-26
# 03:00 is 02:00 again (02:xx happens twice). A logger set in winter time
# records on across the spring change on +01:00, one set in summer across
# the autumn change on +02:00; every 15 min over 56 hours also crosses it.
ACROSS_SPRING = over("2014-03-30 01:30:00", 2 * 3600, 120)
ACROSS_AUTUMN = over("2014-10-26 01:30:00", 2 * 3600, 120, b"LoggeAUTUMN-1")
FIFTEEN_MINUTES = over("2014-10-25 12:00:00", 224 * 900, 224, b"LoggeQUARTERS")
START_SKIPPED = over("2014-03-30 02:30:00", 60, 4, b"LoggeSKIPPED1")
START_TWICE = over("2014-10-26 02:30:00", 60, 4, b"LoggeTWICE-01")
UNDATED = recording(start=b"\xff" * 7, count=2, samples=[1, 2])


def utc_model(data, offset_of):
    """The rows' times in UTC (ns, None for NaT): each recording's naive
    times less the offset `offset_of` gives for its start (None: NaT)."""
    rows = logger2csv.read_logger(memoryview(data))
    starts = logger2csv.read_recordings(memoryview(data))["start"]
    times = []
    for number, naive in zip(rows["recording"], rows["time"]):
        offset = None if pd.isna(starts[number]) else offset_of(starts[number].to_pydatetime())
        times.append(None if offset is None or pd.isna(naive) else (naive - offset).value)
    return times


def as_utc(column):
    return [None if pd.isna(time) else time.value for time in column]


def zoneinfo_offset(fold=0):
    return lambda start: pd.Timedelta(start.replace(tzinfo=ZONE, fold=fold).utcoffset())


CASES = {
    "across the spring change": (ACROSS_SPRING, {}, zoneinfo_offset()),
    "across the autumn change": (ACROSS_AUTUMN, {}, zoneinfo_offset()),
    "every 15 minutes for 56 hours": (FIFTEEN_MINUTES, {}, zoneinfo_offset()),
    "the example": (EXAMPLE.read_bytes(), {}, zoneinfo_offset()),
    "a start the zone skips, shifted forward":
        (START_SKIPPED, {"nonexistent": "shift_forward"},
         lambda start: pd.Timestamp(start) - pd.Timestamp("2014-03-30 01:00")),  # starts at 03:00+02:00
    "a start the zone skips, no time": (START_SKIPPED, {"nonexistent": "NaT"}, lambda start: None),
    "a start the zone has twice, the summer's": (START_TWICE, {"ambiguous": True}, zoneinfo_offset(0)),
    "a start the zone has twice, the winter's": (START_TWICE, {"ambiguous": False}, zoneinfo_offset(1)),
    "a start the zone has twice, no time": (START_TWICE, {"ambiguous": "NaT"}, lambda start: None),
    "not dated": (UNDATED, {}, None),
}


@pytest.mark.parametrize("data, choices, offset_of", CASES.values(), ids=CASES.keys())
def test_each_recording_on_the_clock_it_started_with(data, choices, offset_of):
    expected = utc_model(data, offset_of or (lambda start: None))
    rows = logger2csv.read_logger(memoryview(data), tz=BERLIN, **choices)
    assert str(rows["time"].dtype) == "datetime64[ns, Europe/Berlin]"
    assert as_utc(rows["time"]) == expected
    naive = logger2csv.read_logger(memoryview(data))
    pd.testing.assert_frame_equal(rows.drop(columns="time"), naive.drop(columns="time"))
    for chunksize in (1, 50):
        chunks = pd.concat(logger2csv.read_logger(memoryview(data), chunksize=chunksize, tz=BERLIN, **choices))
        pd.testing.assert_frame_equal(chunks, rows)
    # The recordings' start and stop on the same offset.
    recordings = logger2csv.read_recordings(memoryview(data), tz=BERLIN, **choices)
    naive_recordings = logger2csv.read_recordings(memoryview(data))
    for column in ("start", "stop"):
        assert as_utc(recordings[column]) == [
            None if pd.isna(time) or offset_of is None or offset_of(start.to_pydatetime()) is None
            else (time - offset_of(start.to_pydatetime())).value
            for time, start in zip(naive_recordings[column], naive_recordings["start"])]


@pytest.mark.parametrize("data", [ACROSS_SPRING, ACROSS_AUTUMN, FIFTEEN_MINUTES], ids=["spring", "autumn", "15 min"])
def test_no_time_is_lost_or_doubled_across_a_change(data):
    rows = logger2csv.read_logger(memoryview(data), tz=BERLIN)
    steps = rows["time"].diff().dropna().unique()
    assert rows["time"].notna().all() and rows["time"].is_unique
    assert len(steps) == 1
    assert steps[0] == pd.Timedelta(seconds=900 if data is FIFTEEN_MINUTES else 60)


def test_the_spring_change_in_wall_clock_times():
    rows = logger2csv.read_logger(memoryview(ACROSS_SPRING), tz=BERLIN)
    # 01:59 on the logger is 01:59+01:00; its next sample, 02:00 on the
    # logger, is 03:00+02:00 on the wall.
    assert rows["time"].iloc[29:31].tolist() == [pd.Timestamp("2014-03-30 01:59:00+01:00"),
                                                 pd.Timestamp("2014-03-30 03:00:00+02:00")]


@pytest.mark.parametrize("data, error", [(START_SKIPPED, "NonExistentTimeError"), (START_TWICE, "AmbiguousTimeError")],
                         ids=["skipped", "twice"])
def test_a_start_the_zone_has_not_once_is_an_error_naming_the_file(data, error, tmp_path):
    path = tmp_path / "logger.bin"
    path.write_bytes(data)
    for read in (logger2csv.read_logger, logger2csv.read_recordings,
                 lambda source, tz: next(logger2csv.read_logger(source, chunksize=5, tz=tz))):
        with pytest.raises(Exception, match=str(path)) as raised:
            read(path, tz=BERLIN)
        assert type(raised.value).__name__ == error


class Unread(io.RawIOBase):
    """A file object that must not be read."""

    def readable(self):
        return True

    def readinto(self, buffer):
        raise AssertionError("read before the arguments were checked")


ARGUMENTS = {
    "an empty name": ({"tz": ""}, ValueError, "tz must name a time zone, such as 'Europe/Berlin', not ''"),
    "a misspelt name": ({"tz": "Europe/Berln"}, ValueError, "tz 'Europe/Berln' is no time zone"),
    "a number": ({"tz": 5}, TypeError, "tz must be a time zone's name or a tzinfo, not int 5"),
    "ambiguous to infer": ({"tz": BERLIN, "ambiguous": "infer"}, ValueError, "ambiguous='infer' has nothing to infer"),
    "ambiguous of another kind": ({"tz": BERLIN, "ambiguous": "summer"}, ValueError, "ambiguous must be"),
    "nonexistent of another kind": ({"tz": BERLIN, "nonexistent": "later"}, ValueError, "nonexistent must be"),
}


@pytest.mark.parametrize("arguments, error, message", ARGUMENTS.values(), ids=ARGUMENTS.keys())
def test_arguments_are_checked_before_a_byte_is_read(arguments, error, message):
    for read in (logger2csv.read_logger, logger2csv.read_recordings,
                 lambda source, **more: logger2csv.read_logger(source, chunksize=5, **more),
                 lambda source, **more: logger2csv.read_logger(source, nrows=5, **more)):
        with pytest.raises(error, match=message):
            read(Unread(), **arguments)


def test_a_tzinfo_and_a_fixed_offset():
    data = memoryview(ACROSS_SPRING)
    by_name = logger2csv.read_logger(data, tz=BERLIN)["time"]
    assert logger2csv.read_logger(data, tz=ZONE)["time"].dt.tz_convert("UTC").tolist() == \
        by_name.dt.tz_convert("UTC").tolist()
    fixed = logger2csv.read_logger(data, tz=datetime.timezone(datetime.timedelta(hours=1)))["time"]
    assert fixed.dt.tz_convert("UTC").tolist() == by_name.dt.tz_convert("UTC").tolist()
    # Localized row by row instead, for a clock that did follow the zone:
    # the docs' recipe gives the skipped hour's times as NaT.
    naive = logger2csv.read_logger(data)["time"]
    each_row = naive.dt.tz_localize(BERLIN, nonexistent="NaT")
    assert each_row.isna().sum() == 60 and np.array_equal(each_row.iloc[:30], by_name.iloc[:30])
