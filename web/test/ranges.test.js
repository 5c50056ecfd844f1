import {test} from "node:test";
import assert from "node:assert/strict";
import {firstHundredthFrom, lastHundredthTo, shownRange} from "../src/ranges.js";
import {random} from "./helpers.js";

// Points at t = origin + step * i hundredths, as buildPlot() gives them.
function points(origin, step, count) {
  const t = Float64Array.from({length: count}, (_, i) => origin + step * i);
  return {t, x: t.map((v) => v / 100), count};
}

// The slow, plain answer: every point compared with the range as the chart
// compares it.
function drawn(plot, min, max) {
  const inside = [];
  for (let i = 0; i < plot.count; i++) if (plot.x[i] >= min && plot.x[i] <= max) inside.push(i);
  return inside;
}

test("the wave zoomed to its first 10.2 s shows 21 samples, not those a tolerance adds", () => {
  const start = Date.UTC(2014, 1, 3, 10, 15, 0) / 10;  // in hundredths
  const wave = points(start, 50, 200);
  const {from, to} = shownRange(wave, start / 100, start / 100 + 10.2);
  assert.equal(from, 0);
  assert.equal(to, 20);
});

test("ranges whose ends fall on, between and beside samples, on the clock and on elapsed seconds", () => {
  for (const origin of [0, Date.UTC(2014, 0, 13, 9, 30, 5) / 10, Date.UTC(2068, 11, 31) / 10]) {
    const plot = points(origin, 250, 9);  // 2.5 s apart
    const s = (h) => (origin + h) / 100;
    const cases = [
      ["the whole", s(0), s(2000), 0, 8],
      ["ends on samples", s(250), s(750), 1, 3],
      ["ends between samples", s(260), s(740), 2, 2],
      ["ends a hundredth beside samples", s(249), s(751), 1, 3],
      ["ends a hundredth inside samples", s(251), s(749), 2, 2],
      ["between two samples", s(260), s(270), 2, 1],
      ["before the first", s(-500), s(-1), 0, -1],
      ["after the last", s(2001), s(3000), 9, 8],
      ["one sample exactly", s(500), s(500), 2, 2],
    ];
    for (const [name, min, max, from, to] of cases) {
      const range = shownRange(plot, min, max);
      assert.deepEqual([range.from, range.to], [from, to], `${name} at ${origin}`);
      const inside = drawn(plot, min, max);
      assert.equal(range.to - range.from + 1, inside.length, name);
    }
  }
});

test("integer bounds agree with the chart's own comparison on random ranges and times", () => {
  const next = random(25);
  for (let k = 0; k < 3000; k++) {
    const origin = Math.floor(next() * 3.2e11) - 1e9;
    const plot = points(origin, 1 + Math.floor(next() * 90000), 50);
    const min = (origin + (next() - 0.1) * plot.t[49] * 1.2) / 100;
    const max = min + next() * (plot.t[49] - plot.t[0]) / 100;
    const inside = drawn(plot, min, max);
    const range = shownRange(plot, min, max);
    assert.equal(range.to - range.from + 1, inside.length, `${min} ${max}`);
    if (inside.length) assert.deepEqual([range.from, range.to], [inside[0], inside.at(-1)]);
    // The integer bounds are the tightest: one hundredth further is outside.
    assert.ok(range.low / 100 >= min && (range.low - 1) / 100 < min);
    assert.ok(range.high / 100 <= max && (range.high + 1) / 100 > max);
  }
  // Bounds that are themselves hundredths, and the doubles either side of
  // them, where seconds * 100 rounds onto the hundredth.
  const step = (value, by) => {
    const bits = new DataView(new ArrayBuffer(8));
    bits.setFloat64(0, value);
    bits.setBigInt64(0, bits.getBigInt64(0) + BigInt(value >= 0 ? by : -by));
    return bits.getFloat64(0);
  };
  for (let k = 0; k < 3000; k++) {
    const h = Math.floor((next() - 0.2) * 3e11);
    assert.equal(firstHundredthFrom(h / 100), h);
    assert.equal(lastHundredthTo(h / 100), h);
    assert.equal(firstHundredthFrom(step(h / 100, 1)), h + 1);
    assert.equal(lastHundredthTo(step(h / 100, -1)), h - 1);
  }
});
