import {test} from "node:test";
import assert from "node:assert/strict";
import {csvHundredths, elapsedText, spanText, recordingTimes} from "../src/recording_times.js";
import {clockText, stampSeconds} from "../src/stamps.js";
import {stamp, rawStamp, recording, rowsText} from "./helpers.js";

test("logger.csv's elapsed times read exactly, and written back as they were", () => {
  const texts = ["0.00", "0.13", "-0.00", "-0.25", "128.57", "999999.99", "-593999.00"];
  const rows = rowsText("14/1/13 9:30:5", texts, [16, -2, 127, -128, 0, 5, -1]);
  const hundredths = csvHundredths(rows, texts.length);
  assert.deepEqual([...hundredths], [0, 13, -0, -25, 12857, 99999999, -59399900]);
  assert.ok(Object.is(hundredths[2], -0));
  assert.deepEqual([...hundredths].map(elapsedText), texts);
});

test("spans in days, hours, minutes and seconds", () => {
  for (const [seconds, text] of [[0, "0 s"], [59, "59 s"], [3600, "1 h"], [86400, "1 d"], [201600, "2 d 8 h"],
    [86401, "1 d 0 h 0 min 1 s"], [90061, "1 d 1 h 1 min 1 s"], [133200, "1 d 13 h"]]) {
    assert.equal(spanText(seconds), text, String(seconds));
  }
});

// Each case: stamps, stated count, and what the viewer must make of them.
const cases = [
  {name: "56 hours at 15 min: the stamps' days", start: stamp(14, 1, 23, 21, 24, 21), stop: stamp(14, 1, 26, 5, 24, 20),
    count: 224, multiDay: true, span: 201600, interval: 900, last: "2014-01-26 05:09:21.00"},
  {name: "37 hours at 10 min", start: stamp(14, 3, 1, 8, 0, 0), stop: stamp(14, 3, 2, 21, 19, 59),
    count: 224, multiDay: true, span: 134400, interval: 600, last: "2014-03-02 21:10:00.00"},
  {name: "across a month end and a leap day", start: stamp(16, 2, 28, 12, 0, 0), stop: stamp(16, 3, 1, 11, 59, 59),
    count: 192, multiDay: true, span: 172800, interval: 900, last: "2016-03-01 11:45:00.00"},
  {name: "one day exactly: the format's duration is 0", start: stamp(14, 1, 1, 10, 0, 1), stop: stamp(14, 1, 2, 10, 0, 0),
    count: 100, multiDay: true, span: 86400, interval: 864, last: "2014-01-02 09:45:37.00"},
  {name: "equal times a day apart", start: stamp(14, 1, 1, 10, 0, 0), stop: stamp(14, 1, 2, 10, 0, 0),
    count: 1, multiDay: true, span: 86401, interval: 86401, last: "2014-01-01 10:00:00.00"},
  {name: "within a day: logger.csv's times", start: stamp(14, 1, 13, 9, 30, 5), stop: stamp(14, 1, 13, 9, 31, 4),
    count: 3, multiDay: false, span: 60, interval: 20, last: "2014-01-13 09:30:45.00"},
  {name: "past midnight, less than a day", start: stamp(14, 1, 13, 23, 59, 50), stop: stamp(14, 1, 14, 0, 0, 9),
    count: 8, multiDay: false, span: 20, interval: 2.5, last: "2014-01-14 00:00:07.50"},
  {name: "stop a day before the start: logger.csv's times", start: stamp(14, 1, 14, 10, 0, 0),
    stop: stamp(14, 1, 13, 11, 0, 0), count: 10, multiDay: false, span: 3601, interval: 360.1,
    last: "2014-01-14 10:54:00.90"},
  {name: "a stop that is no date: logger.csv's times on the start's clock", start: stamp(14, 1, 13, 9, 30, 5),
    stop: stamp(14, 2, 30, 9, 31, 4), count: 3, multiDay: false, span: 60, interval: 20, last: "2014-01-13 09:30:45.00"},
  {name: "a stop with a nibble above 9", start: stamp(14, 1, 13, 9, 30, 5),
    stop: rawStamp(0x14, 0x01, 0x15, 0x09, 0x3a, 0x04), count: 3, multiDay: false, span: 600, interval: 200,
    last: "2014-01-13 09:36:45.00"},
  {name: "a start that is no date", start: stamp(14, 13, 1, 0, 0, 0), stop: stamp(14, 1, 3, 0, 0, 0),
    count: 4, multiDay: false, span: 1, interval: 0.25, last: null},
  {name: "a stated count above the block's 224 samples", start: stamp(14, 1, 23, 21, 24, 21),
    stop: stamp(14, 1, 26, 5, 24, 20), count: 255, multiDay: true, span: 201600, interval: 201600 / 255,
    last: "2014-01-25 22:22:42.18"},
  {name: "no samples", start: stamp(14, 1, 23, 0, 0, 0), stop: stamp(14, 1, 25, 0, 0, 0), count: 0,
    multiDay: false, span: 1, interval: 0, last: null},
];

test("recordings longer than a day are spread over their stamps' days; others keep logger.csv's times", () => {
  for (const c of cases) {
    const given = recording(c.start, c.stop, c.count);
    const times = recordingTimes(given);
    assert.equal(times.multiDay, c.multiDay, c.name);
    assert.equal(times.span, c.span, c.name);
    assert.equal(times.interval, c.interval, c.name);
    assert.equal(times.start, stampSeconds(c.start), c.name);
    assert.equal(times.hundredths.length, given.rowCount, c.name);
    const last = times.hundredths.length ? clockText(times.start * 100 + times.hundredths.at(-1)) : null;
    assert.equal(times.start === null ? null : last, c.last, c.name);
    if (c.multiDay) {
      // Sample i lies at i * span / count, to the hundredth.
      times.hundredths.forEach((h, i) => {
        assert.ok(Math.abs(h - (100 * i * c.span) / c.count) <= 0.5, `${c.name}: sample ${i}`);
      });
    } else {
      assert.deepEqual([...times.hundredths], [...csvHundredths(given.rows, given.rowCount)], c.name);
    }
  }
});

test("a half hundredth rounds up in the stamps' days", () => {
  // 3 samples over 1 d 0 h 0 min 1 s: 28800.333..., 57600.666...; 8 samples
  // over 86401 s: 10800.125 s, exactly between two hundredths.
  const thirds = recordingTimes(recording(stamp(14, 1, 1, 10, 0, 0), stamp(14, 1, 2, 10, 0, 0), 3));
  assert.deepEqual([...thirds.hundredths], [0, 2880033, 5760067]);
  const eighths = recordingTimes(recording(stamp(14, 1, 1, 10, 0, 0), stamp(14, 1, 2, 10, 0, 0), 8));
  assert.equal(eighths.hundredths[1], 1080013);
  assert.equal(eighths.hundredths[3], 3240038);
});
