import {test} from "node:test";
import {FileChanged, RowsFailed} from "../src/session.js";
import assert from "node:assert/strict";
import {buildPlot} from "../src/plot_data.js";
import {convert, defaultActivationEnergy} from "../src/units.js";
import {commonSetting, firstPart, pointTime, secondsText, readoutFields, tableCells, rangeSpanText, captionText,
  noteText, axisValues, statisticsFigures, limitsFigures, plotReadFailure,
  elapsedReason} from "../src/plot_text.js";
import {fileRemarks} from "../src/conversion_view.js";
import {fullRange} from "../src/zoom.js";
import {stamp, recording, clockTimes, coreSeconds, example, fileParts, recordingBlock, parseHundredths}
  from "./helpers.js";

// Raw samples -3, -2, -1, 0, ...: in °C at 0.25 a step from 5, 4.25, 4.50,
// 4.75, 5.00; between the limits 4.4 and 4.9, one below, two within and one
// above.
const celsius = {scale: 0.25, offset: 5, unit: "°C", low: 4.4, high: 4.9, activationEnergy: defaultActivationEnergy};
const bar = {scale: 1, offset: 0, unit: "bar", low: null, high: null, activationEnergy: defaultActivationEnergy};

// A part of a plot: a recording as listed, its times, samples and rows.
function part(header, offset, start, stop, count, setting = null) {
  const given = recording(start, stop, count);
  const samples = Int8Array.from({length: given.rowCount}, (_, i) => i - 3);
  return {
    recording: {header, offset, firstRow: 41, startText: "stored start", stopText: "stored stop", startSeconds: coreSeconds(start),
      stopSeconds: coreSeconds(stop)},
    times: clockTimes(given), samples, setting, rows: given.rows,
    values: setting ? Float64Array.from(samples, (raw) => convert(raw, setting)) : null,
  };
}
// 09:00:00 to 09:00:30, 10 s apart; 12:00:00 and 12:00:10.
const morning = (setting = null, header = "LoggeMORNING") =>
  part(header, 512, stamp(14, 1, 13, 9, 0, 0), stamp(14, 1, 13, 9, 0, 39), 4, setting);
const noon = (setting = null) => part("LoggeNOON", 0, stamp(14, 1, 13, 12, 0, 0), stamp(14, 1, 13, 12, 0, 19), 2, setting);
const empty = () => part("LoggeEMPTY", 256, stamp(14, 1, 13, 13, 0, 0), stamp(14, 1, 13, 13, 0, 0), 0);
const all = (plot) => ({from: 0, to: plot.count - 1});

test("a point's time, readout and table cells: the clock, or elapsed seconds named by recording when several", () => {
  const clock = buildPlot([morning(celsius), noon()], false);
  assert.equal(pointTime(clock, 1), "2014-01-13 09:00:10.00");
  assert.equal(pointTime(clock, 5), "2014-01-13 12:00:00.00");
  const elapsed = buildPlot([morning(celsius), noon()], true);
  assert.equal(pointTime(elapsed, 1), "10.00 s of LoggeMORNING");
  assert.equal(pointTime(buildPlot([morning()], true), 1), "10.00 s");
  assert.deepEqual(readoutFields(elapsed, 1), {recording: "LoggeMORNING", sample: "2 of 4",
    clock: "2014-01-13 09:00:10.00", elapsed: "10.00", value: "4.50 °C (raw -2)", row: "42: x,10.00,1"});
  // logger.csv's line of the readout's sample: its number, then its text.
  assert.equal(readoutFields(clock, 6).row, "42: x,10.00,1");
  assert.equal(readoutFields(clock, 0).row, "41: x,0.00,1");
  assert.deepEqual(readoutFields(clock, 6).value, "-2");
  assert.deepEqual(tableCells(clock, 1), ["LoggeMORNING", "2 of 4", "2014-01-13 09:00:10.00", "10.00", "4.50 °C"]);
  assert.deepEqual(tableCells(clock, 6), ["LoggeNOON", "2 of 2", "2014-01-13 12:00:10.00", "10.00", "-2"]);
  assert.equal(rangeSpanText(clock, 1, 5), "2014-01-13 09:00:10.00 to 2014-01-13 12:00:00.00 (4 samples)");
  assert.equal(rangeSpanText(clock, 4, 4), "no samples in the range shown");
  assert.equal(firstPart(clock).recording.header, "LoggeNOON", "the first in the file, not the first plotted");
  for (const [seconds, text] of [[10, "10 s"], [59.5, "59.5 s"], [60, "1 min (60 s)"], [3725, "1 h 2 min 5 s (3,725 s)"]]) {
    assert.equal(secondsText(seconds), text);
  }
});

test("a recording longer than a day: the readout's elapsed seconds say why they are not logger.csv's", () => {
  // 21:00 on the 13th to 05:00 on the 15th: 32 h by the stamps' days, 8 h by
  // the times of day logger.csv counts.
  const long = part("LoggeLONG", 0, stamp(14, 1, 13, 21, 0, 0), stamp(14, 1, 15, 5, 0, 0), 4);
  const plot = buildPlot([long, morning()], false);
  assert.deepEqual([5, 6, 8].map((i) => readoutFields(plot, i).elapsed), ["0.00 by the stamps' days; logger.csv's " +
    "0.00 counts the time of day only", "28800.25 by the stamps' days; logger.csv's 7200.25 counts the time of day " +
    "only", "86400.75 by the stamps' days; logger.csv's 21600.75 counts the time of day only"]);
  assert.equal(readoutFields(plot, 3).elapsed, "30.00", "a recording within a day: logger.csv's alone");
});

test("why a plot is on elapsed seconds though the clock was asked for", () => {
  const undated = () => part("LoggeUNDATED", 768, stamp(14, 13, 1, 9, 0, 0), stamp(14, 13, 1, 9, 0, 9), 2);
  for (const [parts, reason] of [
    [[undated()], "its start stamp is not a date"],
    [[morning(), undated()], "a start stamp is not a date"],
    [[morning(), morning(null, "LoggeAGAIN")], "the recordings overlap in time"],
  ]) {
    const plot = buildPlot(parts, false);
    assert.equal(plot.axis, "elapsed", reason);
    assert.equal(elapsedReason(plot), reason);
  }
});

test("caption, note, axis and titles say what is plotted", () => {
  const one = buildPlot([morning(celsius)], false);
  assert.equal(captionText(one), "LoggeMORNING: 4 samples from 2014-01-13 09:00:00 to 2014-01-13 09:00:39, " +
    "against the logger's clock.");
  assert.equal(captionText(buildPlot([morning(), noon()], true)),
    "2 recordings: 6 samples, against elapsed seconds, each drawn as the legend shows.");
  assert.equal(noteText(one), "");
  assert.equal(noteText(buildPlot([empty()], false)), "It holds no samples.");
  assert.match(noteText(buildPlot([morning(), noon()], true)), /^On elapsed seconds the recordings are laid end to end/);
  // One of several recordings, or two, spanning whole days: the verb and pronouns agree with the count.
  const rule = "logger.csv's elapsed times count the time of day only.";
  for (const [long, text] of [
    [1, `1 recording lasts more than a day by its stamps, and is shown so; ${rule}`],
    [2, `2 recordings last more than a day by their stamps, and are shown so; ${rule}`],
  ]) {
    const plot = buildPlot([morning(), noon(), empty()], false);
    for (const p of plot.parts.slice(0, long)) p.times.multiDay = true;
    assert.ok(noteText(plot).endsWith(text), noteText(plot));
  }
  // [parts, label, limits]
  const axes = [
    [[morning()], "value", null],
    [[morning(celsius), noon(celsius)], "value (°C)", {low: 4.4, high: 4.9}],
    [[morning(bar)], "value (bar)", null],
    [[morning(celsius), noon()], "value (units differ)", null],
  ];
  for (const [parts, label, limits] of axes) assert.deepEqual(axisValues(parts), {label, limits}, label);
});

test("a plot the file cannot be read for says so, what to do, and the browser's reason; so do a changed file and rows not made", () => {
  for (const error of [new DOMException("gone", "NotReadableError"), "gone"]) {
    assert.equal(plotReadFailure(error), "The file could not be read for the plot: choose it again to plot its " +
      "recordings. The browser said: gone");
  }
  assert.equal(plotReadFailure(new FileChanged({name: "logger.bin"})),
    "logger.bin changed since it was read: choose it again.");
  assert.equal(plotReadFailure(new RowsFailed("no memory")), "The rows of this plot could not be made: no memory");
});

test("statistics of the range: extremes and mean in the common unit, none where units differ, 0 samples with no range", () => {
  // [parts, minimum, maximum, mean]
  const cases = [
    [[morning(celsius)], "4.25 °C", "5.00 °C", "4.625 °C"],
    [[morning()], "-3", "0", "-1.5"],
    [[morning(bar)], "-3 bar", "0 bar", "-1.5 bar"],
    [[morning(celsius), noon()], "– (units differ)", "– (units differ)", "– (units differ)"],
    [[morning(celsius), noon(bar)], "– (units differ)", "– (units differ)", "– (units differ)"],
  ];
  for (const [parts, minimum, maximum, mean] of cases) {
    const plot = buildPlot(parts, false);
    const {fields} = statisticsFigures(plot, all(plot));
    assert.deepEqual([fields.minimum, fields.maximum, fields.mean], [minimum, maximum, mean], minimum);
    assert.equal(fields.samples, String(plot.parts.reduce((n, p) => n + p.samples.length, 0)));
  }
  const plot = buildPlot([morning(celsius)], false);
  assert.deepEqual(statisticsFigures(plot, all(plot)).fields, {samples: "4", interval: "10 s",
    first: "2014-01-13 09:00:00.00", last: "2014-01-13 09:00:30.00", minimum: "4.25 °C", maximum: "5.00 °C",
    mean: "4.625 °C"});
  assert.deepEqual(statisticsFigures(plot, null).fields, {samples: "0", interval: "–", first: "–", last: "–",
    minimum: "–", maximum: "–", mean: "–"});
  assert.equal(statisticsFigures(plot, {from: 1, to: 0}).statistics, null);
  // The mean has the values' decimals and one more at most: 27.25 / 6 in quarters of a degree.
  const two = buildPlot([morning(celsius), noon(celsius)], false);
  assert.equal(statisticsFigures(two, all(two)).fields.mean, "4.542 °C");
});

test("limits and excursions: with a common setting that sets a limit or a temperature", () => {
  const plot = buildPlot([morning(celsius)], false);
  const limited = limitsFigures(plot, all(plot), celsius);
  assert.deepEqual({...limited.fields, mkt: undefined}, {below: "10 s", within: "20 s", above: "10 s", excursions: "2",
    mkt: undefined});
  assert.match(limited.fields.mkt, /^4\.\d\d °C \(83\.144 kJ\/mol\)$/);
  assert.ok(limited.mktKelvin > 277.4 && limited.mktKelvin < 278.15, `${limited.mktKelvin}`);
  assert.equal(limited.limited, true);
  assert.deepEqual(limited.excursions, [
    ["below", "2014-01-13 09:00:00.00", "2014-01-13 09:00:00.00", "10 s", "4.25 °C"],
    ["above", "2014-01-13 09:00:30.00", "2014-01-13 09:00:30.00", "10 s", "5.00 °C"],
  ]);
  // A temperature without limits: the mean kinetic temperature alone.
  const unlimited = {...celsius, low: null, high: null};
  const temperature = limitsFigures(buildPlot([morning(unlimited)], false), all(plot), unlimited);
  assert.deepEqual([temperature.limited, temperature.fields.below, temperature.fields.excursions, temperature.excursions],
    [false, "–", "–", []]);
  // A high limit alone: nothing below is counted.
  const high = {...bar, high: -2};
  const above = limitsFigures(buildPlot([morning(high)], false), all(plot), high);
  assert.deepEqual(above.fields, {below: "–", within: "20 s", above: "20 s", excursions: "1", mkt: "–"});
  // Neither a limit nor a temperature, no common setting, no sample shown: none.
  assert.equal(limitsFigures(buildPlot([morning(bar)], false), all(plot), bar), null);
  assert.equal(limitsFigures(plot, all(plot), null), null);
  assert.equal(limitsFigures(plot, null, celsius), null);
});

test("the setting recordings share, if any", () => {
  assert.equal(commonSetting([morning(celsius), noon({...celsius})]).unit, "°C");
  assert.equal(commonSetting([morning(celsius), noon(bar)]), null);
  assert.equal(commonSetting([morning(celsius), noon()]), null);
  assert.equal(commonSetting([morning(), noon()]), null);
});

test("what a file held beside its recordings: nothing, no logger.bin, a cut-off end", () => {
  const cases = [
    [0, 0, /^x\.bin is empty: there is nothing to convert\. A logger\.bin holds .* one block of 256 bytes each\.$/],
    [100, 0, /holds no recordings: is this a logger\.bin\? .* this file is shorter than one block\. The last 100 bytes/],
    [512, 0, /holds no recordings: .* none of its blocks is one\.$/],
    [513, 2, /^The last byte is not a whole block and was not read\.$/],
    [700, 2, /^The last 188 bytes are not a whole block and were not read\.$/],
    [512, 2, /^$/],
  ];
  for (const [size, count, expected] of cases) assert.match(fileRemarks("x.bin", size, count), expected, `${size} ${count}`);
});

test("recordings of several files overlapping: the readout and the table name each sample's file", () => {
  const inFile = (made, file, fileOrder) => ({...made, recording: {...made.recording, file, fileOrder}});
  const plot = buildPlot([inFile(morning(), "fridge/logger.bin", 0),
    inFile(morning(celsius, "LoggeTRUCK"), "truck/logger.bin", 1)], false);
  assert.ok(plot.interleaved);
  // Equal times: the fridge's sample first, then the truck's.
  assert.deepEqual([0, 1].map((index) => readoutFields(plot, index).recording),
    ["fridge/logger.bin: LoggeMORNING", "truck/logger.bin: LoggeTRUCK"]);
  assert.deepEqual(tableCells(plot, 1), ["truck/logger.bin: LoggeTRUCK", "1 of 4", "2014-01-13 09:00:00.00", "0.00",
    "4.25 °C"]);
  assert.equal(pointTime(plot, 1), "2014-01-13 09:00:00.00");
  // One file's recordings, labelled: named as before.
  const alone = buildPlot([inFile(morning(), "fridge/logger.bin", 0)], false);
  assert.equal(readoutFields(alone, 0).recording, "LoggeMORNING");
});

test("the note names the files whose clocks are shifted, each by its own offset", () => {
  const one = buildPlot([morning()], false);
  for (const [offsets, text] of [
    [[["logger.bin", 0]], ""],
    [[["logger.bin", -5400]], "Times are shifted by -1:30 from the logger's clock, as set for this file; the list " +
      "and the caption give its stamps as stored."],
    [[["fridge/logger.bin", 3600], ["van/logger.bin", 0], ["room/logger.bin", -1800]],
      "Times are shifted from the loggers' clocks as set for their files: fridge/logger.bin by +1:00, " +
      "room/logger.bin by -0:30; the list and the caption give the stamps as stored."],
    [[["fridge/logger.bin", 0], ["van/logger.bin", 0]], ""],
  ]) {
    one.clockOffsets = new Map(offsets);
    assert.equal(noteText(one), text, JSON.stringify(offsets));
  }
  // On elapsed seconds no clock is shifted.
  const elapsed = buildPlot([morning()], true);
  elapsed.clockOffsets = new Map([["logger.bin", 60]]);
  assert.equal(noteText(elapsed), "");
});

test("after the example, a recording of 56 hours and one whose stop is no date: range, note, figures and readout", async () => {
  // 224 samples every 15 min from 21:24:21 on the 23rd, which logger.csv's
  // times of day make 8 h; then a valid start with a stop whose hours are 0x25.
  const fifteen = recordingBlock(stamp(14, 1, 23, 21, 24, 21), stamp(14, 1, 26, 5, 24, 20), 224,
    Array.from({length: 224}, (_, i) => (i % 50) - 25), "LoggeFIFTEEN1");
  const noStop = recordingBlock(stamp(14, 1, 23, 8, 0, 0), stamp(14, 1, 23, 25, 0, 0), 3, [1, 2, 3], "LoggeNOSTOP-1");
  const bytes = new Uint8Array([...example, ...fifteen, ...noStop]);
  const parts = await fileParts(bytes);
  assert.deepEqual(parts.map((part) => part.recording.header).slice(-2), ["LoggeFIFTEEN1", "LoggeNOSTOP-1"]);
  const long = buildPlot([parts.at(-2)], false);
  assert.equal(long.axis, "clock");
  const start = Date.UTC(2014, 0, 23, 21, 24, 21) / 1000;
  assert.deepEqual(fullRange(long), {min: start, max: start + 223 * 900});
  assert.equal(noteText(long), "It lasts 2 d 8 h by its stamps; logger.csv's elapsed times count the time of day only.");
  const {fields} = statisticsFigures(long, all(long));
  assert.deepEqual([fields.samples, fields.interval, fields.last], ["224", "900 s", "2014-01-26 05:09:21.00"]);
  // logger.csv's own row, its elapsed time from the times of day, beside the
  // viewer's; the example's 219 rows before it.
  assert.deepEqual(readoutFields(long, 223), {recording: "LoggeFIFTEEN1", sample: "224 of 224",
    clock: "2014-01-26 05:09:21.00",
    elapsed: "200700.00 by the stamps' days; logger.csv's 28671.43 counts the time of day only", value: "-2",
    row: "443: 14/1/23 21:24:21,28671.43,-2"});
  // The stop no date: on the clock all the same, from logger.csv's elapsed
  // times, nothing noted.
  const badStop = buildPlot([parts.at(-1)], false);
  assert.equal(badStop.axis, "clock");
  assert.equal(noteText(badStop), "");
  const elapsed = parts.at(-1).rows.split("\r\n")[2].split(",")[1];
  assert.equal(readoutFields(badStop, 2).clock, new Date(Date.UTC(2014, 0, 23, 8) + 10 * parseHundredths(elapsed))
    .toISOString().replace("T", " ").replace(/(\.\d\d)\dZ$/, "$1"));
});
