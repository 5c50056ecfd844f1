import {test} from "node:test";
import assert from "node:assert/strict";
import {rangeStatistics, numberText, intervalText} from "../src/statistics.js";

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
