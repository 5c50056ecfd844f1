import {test} from "node:test";
import assert from "node:assert/strict";
import {rangeStatistics, numberText, intervalText} from "../src/statistics.js";
import {statisticsFigures} from "../src/plot_text.js";
import {buildPlot, shownParts} from "../src/plot_data.js";
import {convert} from "../src/units.js";
import {stamp, recording, clockTimes} from "./helpers.js";

// Two recordings with a gap point between: intervals 2.5 and 900 s.
const plot = {
  parts: [{times: {interval: 2.5}}, {times: {interval: 900}}],
  y: [-128, 5, 127, null, 10, -1],
  owner: [0, 0, 0, -1, 1, 1],
  count: 6,
};

test("statistics of ranges: counts, first and last, extremes, mean, intervals; gaps skipped", () => {
  const cases = [
    ["everything", 0, 5, {count: 5, first: 0, last: 5, minimum: -128, maximum: 127, mean: 13 / 5, intervals: [2.5, 900]}],
    ["one recording", 0, 2, {count: 3, first: 0, last: 2, minimum: -128, maximum: 127, mean: 4 / 3, intervals: [2.5, 2.5]}],
    ["from the gap", 3, 5, {count: 2, first: 4, last: 5, minimum: -1, maximum: 10, mean: 4.5, intervals: [900, 900]}],
    ["the gap alone", 3, 3, null],
    ["one sample", 1, 1, {count: 1, first: 1, last: 1, minimum: 5, maximum: 5, mean: 5, intervals: [2.5, 2.5]}],
    ["nothing", 4, 3, null],
    ["beyond the ends", -3, 12, {count: 5, first: 0, last: 5, minimum: -128, maximum: 127, mean: 13 / 5, intervals: [2.5, 900]}],
  ];
  for (const [name, from, to, expected] of cases) assert.deepEqual(rangeStatistics(plot, from, to), expected, name);
});

test("numbers for people and the interval line", () => {
  for (const [value, text] of [[0.5, "0.5"], [128.571428571, "128.571"], [900, "900"], [201600 / 255, "790.588"],
    [1234567, "1,234,570"], [-2.5, "-2.5"], [1 / 3, "0.333333"]]) {
    assert.equal(numberText(value), text, String(value));
  }
  assert.equal(intervalText([0.5, 0.5]), "0.5 s");
  assert.equal(intervalText([10, 900]), "10 to 900 s");
});

test("the extremes and mean of a range in the unit of the recordings it shows; units differ only where it shows two", () => {
  const setting = (scale, offset, unit) => ({scale, offset, unit, low: null, high: null, activationEnergy: 83.144});
  // One recording an hour from 09:00, 10 s apart, in file order.
  const part = (header, hour, samples, unitSetting) => {
    const times = clockTimes(recording(stamp(14, 1, 13, hour, 0, 0), stamp(14, 1, 13, hour, 0, samples.length * 10 - 1),
      samples.length));
    return {recording: {header, offset: (hour - 9) * 256}, times, samples: Int8Array.from(samples), setting: unitSetting,
      values: unitSetting ? Float64Array.from(samples, (raw) => convert(raw, unitSetting)) : null};
  };
  // Points: C 0-1, gap, A 3-6, gap, RAW 8-9, gap, D 11-12, gap, E 14-15.
  const plot = buildPlot([
    part("LoggeC", 9, [10, 20], setting(0.5, 0, "°C")),  // 5.0 and 10.0 °C
    part("LoggeA", 10, [-3, -2, -1, 0], setting(0.25, 5, "°C")),  // 4.25 to 5.00 °C: another setting of the same unit
    part("LoggeRAW", 11, [7, 29], null),
    part("LoggeD", 12, [1, 2], setting(2, 0, "")),  // no unit name
    part("LoggeE", 13, [1, 2], setting(3, 0, "")),  // no unit name, another formula
  ], false);
  const differ = ["– (units differ)", "– (units differ)", "– (units differ)"];
  // [from, to, the recordings shown, [minimum, maximum, mean]]
  const cases = [
    [3, 6, ["LoggeA"], ["4.25 °C", "5.00 °C", "4.625 °C"]],
    [2, 7, ["LoggeA"], ["4.25 °C", "5.00 °C", "4.625 °C"]],
    [8, 9, ["LoggeRAW"], ["7", "29", "18"]],
    [0, 1, ["LoggeC"], ["5.0 °C", "10.0 °C", "7.5 °C"]],
    // Two settings of one unit: shown with the more decimals of the two.
    [0, 6, ["LoggeC", "LoggeA"], ["4.25 °C", "10.00 °C", "5.583 °C"]],
    [6, 8, ["LoggeA", "LoggeRAW"], differ],
    [9, 11, ["LoggeRAW", "LoggeD"], differ],
    [11, 12, ["LoggeD"], ["2", "4", "3"]],
    [12, 14, ["LoggeD", "LoggeE"], differ],
    [0, plot.count - 1, ["LoggeC", "LoggeA", "LoggeRAW", "LoggeD", "LoggeE"], differ],
    [7, 7, [], ["–", "–", "–"]],
  ];
  for (const [from, to, headers, expected] of cases) {
    const name = `${from} to ${to}`;
    assert.deepEqual(shownParts(plot, from, to).map((p) => p.recording.header), headers, name);
    const {fields} = statisticsFigures(plot, {from, to});
    assert.deepEqual([fields.minimum, fields.maximum, fields.mean], expected, name);
  }
});
