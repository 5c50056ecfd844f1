"""Clock times placed in a time zone, with pandas' choices for the times a
change of clocks has twice or skips."""

import datetime

import pandas as pd
import pytest

import logger2csv
from conftest import EXAMPLE
from logger_bin import recording, stamp_of

BERLIN = "Europe/Berlin"


def over(start, seconds, count):
    begin = datetime.datetime.fromisoformat(start)
    return recording(start=stamp_of(begin), stop=stamp_of(begin + datetime.timedelta(seconds=seconds - 1)),
                     count=count, samples=range(count))


# 2014-03-30 02:00 in Berlin is 03:00 (02:xx never happens); 2014-10-26 03:00
# is 02:00 again (02:xx happens twice).
SPRING = over("2014-03-30 01:59:58", 4, 2)  # 01:59:58, 02:00:00
AUTUMN = over("2014-10-26 02:30:00", 2, 1)
UNDATED = recording(start=b"\xff" * 7, count=1, samples=[1])

CASES = {
    "no change of clocks": (EXAMPLE.read_bytes(), {}, None),
    "skipped, shifted forward": (SPRING, {"nonexistent": "shift_forward"},
                                 ["2014-03-30 01:59:58+01:00", "2014-03-30 03:00:00+02:00"]),
    "skipped, shifted back": (SPRING, {"nonexistent": "shift_backward"},
                              ["2014-03-30 01:59:58+01:00", "2014-03-30 01:59:59.999999999+01:00"]),
    "skipped, no time": (SPRING, {"nonexistent": "NaT"}, ["2014-03-30 01:59:58+01:00", None]),
    "twice, the summer's": (AUTUMN, {"ambiguous": True}, ["2014-10-26 02:30:00+02:00"]),
    "twice, the winter's": (AUTUMN, {"ambiguous": False}, ["2014-10-26 02:30:00+01:00"]),
    "twice, no time": (AUTUMN, {"ambiguous": "NaT"}, [None]),
    "not dated": (UNDATED, {}, [None]),
}


@pytest.mark.parametrize("data, choices, expected", CASES.values(), ids=CASES.keys())
def test_times_in_a_zone(data, choices, expected):
    naive = logger2csv.read_logger(data)
    rows = logger2csv.read_logger(data, tz=BERLIN, **choices)
    assert str(rows["time"].dtype) == "datetime64[ns, Europe/Berlin]"
    if expected is None:
        expected = naive["time"].dt.tz_localize(BERLIN).tolist()
        assert rows["time"].notna().all()
    else:
        expected = [pd.NaT if text is None else pd.Timestamp(text).tz_convert(BERLIN) for text in expected]
    assert rows["time"].tolist() == expected
    pd.testing.assert_frame_equal(rows.drop(columns="time"), naive.drop(columns="time"))
    chunks = list(logger2csv.read_logger(data, chunksize=1, tz=BERLIN, **choices))
    assert pd.concat(chunks)["time"].tolist() == expected
    recordings = logger2csv.read_recordings(data, tz=BERLIN, **choices)
    naive_recordings = logger2csv.read_recordings(data)
    for column in ("start", "stop"):
        assert recordings[column].tolist() == \
            naive_recordings[column].dt.tz_localize(BERLIN, **choices).tolist()


@pytest.mark.parametrize("data, error", [(SPRING, "NonExistentTimeError"), (AUTUMN, "AmbiguousTimeError")],
                         ids=["skipped", "twice"])
def test_times_a_zone_has_not_once_are_errors_naming_the_file(data, error, tmp_path):
    path = tmp_path / "logger.bin"
    path.write_bytes(data)
    for read in (logger2csv.read_logger, lambda source, tz: next(logger2csv.read_logger(source, chunksize=5, tz=tz))):
        with pytest.raises(Exception, match=str(path)) as raised:
            read(path, tz=BERLIN)
        assert type(raised.value).__name__ == error
