import {test} from "node:test";
import assert from "node:assert/strict";
import {rangeStatistics, numberText, intervalText} from "../src/statistics.js";
import {statisticsFigures} from "../src/plot_text.js";
import {buildPlot, shownParts} from "../src/plot_data.js";
import {convert} from "../src/units.js";
import {shownRange} from "../src/ranges.js";
import {fullRange} from "../src/zoom.js";
import {stamp, recording, clockTimes, example, fileParts, random} from "./helpers.js";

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

test("the figures of any range shown of the example's wave, against a plain count of the samples it shows", async () => {
  const wave = (await fileParts(example)).find((part) => part.recording.header === "LoggeWAVE-200");
  const plot = buildPlot([wave], false);
  // The reference, from the block (at 1536) alone: 200 raw samples 0.5 s
  // apart from 2014-02-03 10:15:00; sample i is shown when its x, (the
  // start in hundredths + 50 i) / 100 as the chart has it, lies within the
  // range, ends included.
  const start = Date.UTC(2014, 1, 3, 10, 15, 0);
  const raw = Int8Array.from(example.subarray(1536 + 32, 1536 + 232));
  const clock = (i) => new Date(start + 500 * i).toISOString().replace("T", " ").replace(/(\.\d\d)\dZ$/, "$1");
  function plain(min, max) {
    const inside = [];
    for (let i = 0; i < 200; i++) {
      const x = (start / 10 + 50 * i) / 100;
      if (x >= min && x <= max) inside.push(i);
    }
    if (inside.length === 0) {
      return {samples: "0", interval: "–", first: "–", last: "–", minimum: "–", maximum: "–", mean: "–"};
    }
    const values = inside.map((i) => raw[i]);
    const sum = values.reduce((a, b) => a + b, 0);
    // Raw whole numbers: the exact mean to a tenth, rounded half away from
    // zero, the tenth left off when it is 0: of 60 samples summing to 501,
    // 8.35, so 8.4 (the double 501 / 60 is just under 8.35). Long division
    // in BigInt, the slow way.
    const big = BigInt(Math.abs(sum)) * 10n, n = BigInt(values.length);
    const tenths = Number(big / n + (2n * (big % n) >= n ? 1n : 0n));
    const sign = sum < 0 && tenths > 0 ? "-" : "";
    const mean = tenths % 10 === 0 ? `${sign}${tenths / 10}` : `${sign}${Math.floor(tenths / 10)}.${tenths % 10}`;
    return {samples: String(inside.length), interval: "0.5 s", first: clock(inside[0]), last: clock(inside.at(-1)),
      minimum: String(Math.min(...values)), maximum: String(Math.max(...values)), mean};
  }
  const figures = (min, max) => statisticsFigures(plot, shownRange(plot, min, max)).fields;
  const at = start / 1000;
  const whole = fullRange(plot);
  assert.deepEqual(whole, {min: at, max: at + 99.5});
  assert.deepEqual(figures(whole.min, whole.max), {samples: "200", interval: "0.5 s", first: "2014-02-03 10:15:00.00",
    last: "2014-02-03 10:16:39.50", minimum: "-100", maximum: "100", mean: "0"});
  // The first 10.2 s hold 21 samples; ranges ending a hundredth either side
  // of a sample, and between samples.
  for (const [low, high, samples, last] of [[0, 10.2, "21", "10:15:10.00"], [0.01, 9.99, "19", "10:15:09.50"],
    [0.5, 10.0, "20", "10:15:10.00"], [0.51, 0.99, "0", null], [99.45, 99.55, "1", "10:16:39.50"]]) {
    const shown = figures(at + low, at + high);
    assert.deepEqual([shown.samples, shown.last], [samples, last ? `2014-02-03 ${last}` : "–"], `${low} to ${high}`);
    assert.deepEqual(shown, plain(at + low, at + high), `${low} to ${high}`);
  }
  const next = random(43);
  for (let k = 0; k < 2000; k++) {
    const min = at - 5 + next() * 110;
    const max = min + next() * next() * 100;
    assert.deepEqual(figures(min, max), plain(min, max), `${min - at} to ${max - at}`);
  }
});

test("the example in three units: the extremes and mean of each range shown in its unit, none where it shows two", async () => {
  const setting = (scale, offset, unit) => ({scale, offset, unit, low: null, high: null, activationEnergy: 83.144});
  // The wave in °C, the eighths in a unit without a name, the rest raw.
  const settings = {"LoggeWAVE-200": setting(0.25, 5, "°C"), "LoggeEIGHTHS1": setting(2, 0.5, "")};
  const parts = await fileParts(example, (recording) => settings[recording.header] ?? null);
  const plot = buildPlot(parts, false);
  const starts = (header) => parts.find((part) => part.recording.header === header).recording.startSeconds;
  const whole = fullRange(plot);
  const differ = ["– (units differ)", "– (units differ)", "– (units differ)"];
  // [what is shown, in seconds since 1970, the extremes and mean as shown]
  const cases = [
    ["everything: three units", [whole.min, whole.max], differ],
    ["the wave alone, in °C", [starts("LoggeWAVE-200"), starts("LoggeWAVE-200") + 100],
      ["-20.00 °C", "30.00 °C", "5.00 °C"]],
    ["the eighths alone, without a unit name", [starts("LoggeEIGHTHS1"), starts("LoggeEIGHTHS1") + 1],
      ["2.5", "16.5", "9.5"]],
    // 16, -2, 127 and -128, -90, -45, -1, 0, 45, 90, 127: 139 / 11.
    ["two raw recordings", [starts("LoggeABCDEFGH"), starts("LoggeNIGHT-01") + 20], ["-128", "127", "12.6"]],
    ["the raw night and the eighths", [starts("LoggeNIGHT-01"), starts("LoggeEIGHTHS1") + 1], differ],
  ];
  for (const [name, [min, max], expected] of cases) {
    const {fields} = statisticsFigures(plot, shownRange(plot, min, max));
    assert.deepEqual([fields.minimum, fields.maximum, fields.mean], expected, name);
  }
});
