import {test} from "node:test";
import assert from "node:assert/strict";
import {elapsedText, spanText} from "../src/recording_times.js";
import {clockText, secondsText} from "../src/stamps.js";
import {stamp, rawStamp, recording, rowsText, coreRecording, coreTimes, coreSeconds, parseHundredths}
  from "./helpers.js";
import {readFileSync} from "node:fs";

test("spans in days, hours, minutes and seconds", () => {
  for (const [seconds, text] of [[0, "0 s"], [59, "59 s"], [3600, "1 h"], [86400, "1 d"], [201600, "2 d 8 h"],
    [86401, "1 d 0 h 0 min 1 s"], [90061, "1 d 1 h 1 min 1 s"], [133200, "1 d 13 h"]]) {
    assert.equal(spanText(seconds), text, String(seconds));
  }
});

// The table of cases every reader that places samples on the clock is held
// to (tests/data/clock_times.tsv; its header says what each column means).
function sharedCases() {
  const text = readFileSync(new URL("../../tests/data/clock_times.tsv", import.meta.url), "utf8");
  const lines = text.split("\n").filter((line) => line && !line.startsWith("#"));
  const columns = lines[0].split("\t");
  return lines.slice(1).map((line) => Object.fromEntries(line.split("\t").map((field, i) => [columns[i], field])));
}

// "14 01 23 21 24 21" (year to seconds, as stored) as the stamp's seven bytes.
const tableStamp = (text) => rawStamp(...text.split(" ").map((hex) => parseInt(hex, 16)));
const orNull = (field) => (field === "-" ? null : field);

// An elapsed time as the program writes it, done slowly: the double to 17
// significant digits, and that digit string rounded at the second decimal,
// a following 5 or more away from zero.
function programElapsedText(elapsed) {
  const sign = elapsed < 0 || Object.is(elapsed, -0) ? "-" : "";
  const [mantissa, exponent] = Math.abs(elapsed).toExponential(16).split("e");
  const digits = BigInt(mantissa.replace(".", ""));  // |elapsed| = digits * 10^(exponent - 16)
  const shift = Number(exponent) - 14;  // hundredths = digits * 10^shift
  let hundredths = digits * 10n ** BigInt(Math.max(shift, 0));
  if (shift < 0) {
    const divisor = 10n ** BigInt(-shift);
    hundredths = digits / divisor + (2n * (digits % divisor) >= divisor ? 1n : 0n);
  }
  return `${sign}${hundredths / 100n}.${String(hundredths % 100n).padStart(2, "0")}`;
}

test("the slow elapsed text rounds as the program does", () => {
  for (const [elapsed, text] of [[0, "0.00"], [0.125, "0.13"], [0.375, "0.38"], [0.875, "0.88"], [2.5, "2.50"],
    [28671.428571428572, "28671.43"], [1e-9, "0.00"], [-0.005, "-0.01"], [-1e-9, "-0.00"], [604066, "604066.00"]]) {
    assert.equal(programElapsedText(elapsed), text, String(elapsed));
  }
});

// logger.csv's rows of a recording as the program writes them: the elapsed
// times the running sum of the interval.
function programRows(given) {
  const texts = [];
  let elapsed = 0;
  for (let i = 0; i < given.rowCount; i++) {
    texts.push(programElapsedText(elapsed));
    elapsed += given.interval;
  }
  return {texts, rows: rowsText("x", texts)};
}

// The page's path: the worker's listing gives the stamps' dates and its rows
// each recording's times, both the converter's (Converter.stampSeconds() and
// convertRecording()); the page writes them with clockText() and
// elapsedText().
test("the shared table of clock times on the page: dates, the multi-day rule, and logger.csv's times otherwise", () => {
  const cases = sharedCases();
  assert.ok(cases.length >= 30);
  for (const c of cases) {
    const start = tableStamp(c.start), stop = tableStamp(c.stop), count = Number(c.count);
    const given = recording(start, stop, count);
    const converted = coreRecording(start, stop, count);
    assert.equal(converted.duration, Number(c.duration), c.case);
    assert.equal(given.duration, Number(c.duration), c.case);
    // logger.csv's rows as the page makes them, against the program's
    // running sum written slowly, and the table.
    const texts = converted.rows.split("\r\n").slice(0, -1).map((row) => row.split(",")[1]);
    assert.equal(texts.length, Math.min(count, 224), c.case);
    assert.deepEqual(texts, programRows(given).texts, c.case);
    assert.equal(texts.length ? texts.at(-1) : "-", c.last_elapsed, c.case);
    const {times} = converted;
    assert.equal(times.multiDay, c.multi_day === "yes", c.case);
    assert.equal(times.span, Number(c.span), c.case);
    assert.equal(times.interval, count === 0 ? 0 : Number(c.span) / count, c.case);
    const startSeconds = coreSeconds(start), stopSeconds = coreSeconds(stop);
    assert.equal(times.start, startSeconds, c.case);
    assert.equal(startSeconds === null ? null : secondsText(startSeconds), orNull(c.start_time), c.case);
    assert.equal(stopSeconds === null ? null : secondsText(stopSeconds), orNull(c.stop_time), c.case);
    assert.equal(times.hundredths.length, texts.length, c.case);
    const last = times.hundredths.length && times.start !== null ?
      clockText(times.start * 100 + times.hundredths.at(-1)) : null;
    assert.equal(last, orNull(c.last_sample), c.case);
    if (times.multiDay) {
      // Sample i lies at i * span / count, to the hundredth.
      times.hundredths.forEach((h, i) => {
        assert.ok(Math.abs(h - (100 * i * times.span) / count) <= 0.5, `${c.case}: sample ${i}`);
      });
    } else {
      // logger.csv's own elapsed times, written back as the very text.
      assert.deepEqual([...times.hundredths], texts.map(parseHundredths), c.case);
      assert.deepEqual([...times.hundredths].map(elapsedText), texts, c.case);
    }
  }
});

test("a half hundredth rounds up in the stamps' days", () => {
  // 3 samples over 1 d 0 h 0 min 1 s: 28800.333..., 57600.666...; 8 samples
  // over 86401 s: 10800.125 s, exactly between two hundredths.
  const thirds = coreTimes(stamp(14, 1, 1, 10, 0, 0), stamp(14, 1, 2, 10, 0, 0), 3);
  assert.deepEqual([...thirds.hundredths], [0, 2880033, 5760067]);
  const eighths = coreTimes(stamp(14, 1, 1, 10, 0, 0), stamp(14, 1, 2, 10, 0, 0), 8);
  assert.equal(eighths.hundredths[1], 1080013);
  assert.equal(eighths.hundredths[3], 3240038);
});
