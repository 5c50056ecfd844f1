import {test} from "node:test";
import assert from "node:assert/strict";
import {buildPlot} from "../src/plot_data.js";
import {convert, defaultActivationEnergy} from "../src/units.js";
import {recordingRows, valuesText, recordingExcursions} from "../src/report.js";
import {sentence} from "../src/list.js";
import {stamp, recording, clockTimes} from "./helpers.js";

// Raw samples -3, -2, -1, 0: in °C at 0.25 a step from 5, 4.25 (below 4.4),
// 4.50, 4.75 and 5.00 (above 4.9); in bar -3, -2, ...
const celsius = {scale: 0.25, offset: 5, unit: "°C", low: 4.4, high: 4.9, activationEnergy: defaultActivationEnergy};
const bar = {scale: 1, offset: 0, unit: "bar", low: null, high: -2.5, activationEnergy: defaultActivationEnergy};

// A recording of `count` samples 10 s apart from `hour` o'clock, at `offset`
// in the file, with its setting.
function part(header, offset, hour, count, setting = null) {
  const given = recording(stamp(14, 1, 13, hour, 0, 0), stamp(14, 1, 13, hour, 0, count * 10 - 1), count);
  const samples = Int8Array.from({length: given.rowCount}, (_, i) => i - 3);
  return {
    recording: {header, offset, startText: `14/1/13 ${hour}:0:0`, stopText: `14/1/13 ${hour}:0:${count * 10 - 1}`},
    times: clockTimes(given), samples, setting, rows: given.rows,
    values: setting ? Float64Array.from(samples, (raw) => convert(raw, setting)) : null,
  };
}

test("a sentence begins with a capital", () => {
  assert.deepEqual(["value (°C) = raw", "Each", "", "1 recording"].map(sentence), ["Value (°C) = raw", "Each", "",
    "1 recording"]);
});

test("the table of recordings gives each its unit and limits, in file order", () => {
  const parts = [part("LoggeWAVE", 768, 12, 4, celsius), part("LoggeRAW", 0, 9, 3), part("LoggeBAR", 256, 10, 2, bar),
    part("LoggeSCALED", 512, 11, 1, {...bar, unit: "", high: null, scale: 2})];
  assert.deepEqual(recordingRows(parts), [
    ["LoggeRAW", "14/1/13 9:0:0", "14/1/13 9:0:29", "3", "10 s", "raw", "none"],
    ["LoggeBAR", "14/1/13 10:0:0", "14/1/13 10:0:19", "2", "10 s", "bar", "none to -2.5 bar"],
    ["LoggeSCALED", "14/1/13 11:0:0", "14/1/13 11:0:9", "1", "10 s", "no unit", "none"],
    ["LoggeWAVE", "14/1/13 12:0:0", "14/1/13 12:0:39", "4", "10 s", "°C", "4.40 °C to 4.90 °C"],
  ]);
});

test("the values' settings in sentences: the one they share, or each with its recordings", () => {
  const cases = [
    [[part("LoggeA", 0, 9, 4, celsius), part("LoggeB", 256, 10, 2, {...celsius})],
      "Value (°C) = raw × 0.25 + 5. Limits: 4.40 °C to 4.90 °C. Activation energy 83.144 kJ/mol."],
    [[part("LoggeA", 0, 9, 4)], "Values are the logger's raw samples."],
    // In file order; a logger with two recordings here names each by its start.
    [[part("LoggeW", 768, 12, 4, celsius), part("LoggeA", 0, 9, 3), part("LoggeB", 256, 10, 2, bar),
      part("LoggeA", 512, 11, 2)],
    "In LoggeA of 14/1/13 9:0:0 and LoggeA of 14/1/13 11:0:0, values are the logger's raw samples. " +
      "In LoggeB, value (bar) = raw × 1 + 0. Limits: none to -2.5 bar. " +
      "In LoggeW, value (°C) = raw × 0.25 + 5. Limits: 4.40 °C to 4.90 °C. Activation energy 83.144 kJ/mol."],
  ];
  for (const [parts, expected] of cases) assert.equal(valuesText(parts), expected);
});

test("excursions beyond each recording's own limits, in its unit, also beside raw recordings", () => {
  // On the clock: LoggeBAR 08:00 (points 0-1), LoggeRAW 09:00 (3-5),
  // LoggeWAVE 12:00 (7-10), gaps between.
  const plot = buildPlot([part("LoggeWAVE", 0, 12, 4, celsius), part("LoggeRAW", 256, 9, 3),
    part("LoggeBAR", 512, 8, 2, bar)], false);
  const all = {from: 0, to: plot.count - 1};
  assert.deepEqual(recordingExcursions(plot, all), {limited: true, rows: [
    ["LoggeBAR", "above", "2014-01-13 08:00:10.00", "2014-01-13 08:00:10.00", "10 s", "-2 bar"],
    ["LoggeWAVE", "below", "2014-01-13 12:00:00.00", "2014-01-13 12:00:00.00", "10 s", "4.25 °C"],
    ["LoggeWAVE", "above", "2014-01-13 12:00:30.00", "2014-01-13 12:00:30.00", "10 s", "5.00 °C"],
  ]});
  // The range shown alone: LoggeWAVE's first two samples.
  assert.deepEqual(recordingExcursions(plot, {from: 6, to: 8}).rows,
    [["LoggeWAVE", "below", "2014-01-13 12:00:00.00", "2014-01-13 12:00:00.00", "10 s", "4.25 °C"]]);
  // None in the range, or no range: still limited.
  assert.deepEqual(recordingExcursions(plot, {from: 3, to: 5}), {limited: true, rows: []});
  assert.deepEqual(recordingExcursions(plot, null), {limited: true, rows: []});
  // A temperature without limits and raw recordings: nothing is limited.
  const unlimited = buildPlot([part("LoggeWAVE", 0, 12, 4, {...celsius, low: null, high: null}),
    part("LoggeRAW", 256, 9, 3)], false);
  assert.deepEqual(recordingExcursions(unlimited, {from: 0, to: unlimited.count - 1}), {limited: false, rows: []});
});

test("recordings of several files are named after their files, the files in the order opened", () => {
  const of = (file, fileOrder, made) => ({...made, recording: {...made.recording, file, fileOrder}});
  const parts = [of("van/logger.bin", 1, part("LoggeVAN", 0, 9, 2)), of("fridge/logger.bin", 0, part("LoggeFRIDGE", 256, 10, 1)),
    of("fridge/logger.bin", 0, part("LoggeFRIDGE", 0, 8, 1))];
  assert.deepEqual(recordingRows(parts).map((row) => [row[0], row[1]]), [
    ["fridge/logger.bin: LoggeFRIDGE", "14/1/13 8:0:0"], ["fridge/logger.bin: LoggeFRIDGE", "14/1/13 10:0:0"],
    ["van/logger.bin: LoggeVAN", "14/1/13 9:0:0"]]);
  // One file: named as before files were opened together.
  assert.deepEqual(recordingRows(parts.slice(1)).map((row) => row[0]), ["LoggeFRIDGE", "LoggeFRIDGE"]);
});
