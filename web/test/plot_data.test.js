import {test} from "node:test";
import assert from "node:assert/strict";
import {buildPlot, pointClock, colourSeries, recordingStyle, dashes, palettes, partsInRange}
  from "../src/plot_data.js";
import {legendOf} from "../src/legend.js";
import {stamp, rawStamp, recording, clockTimes, coreSeconds, random} from "./helpers.js";

let nextOffset = 0;
function part(start, stop, count, header = "Logge") {
  const given = recording(start, stop, count);
  const offset = nextOffset;
  nextOffset += 256;
  return {recording: {header, offset}, times: clockTimes(given),
    samples: Int8Array.from({length: given.rowCount}, (_, i) => i - 3)};
}

const morning = () => part(stamp(14, 1, 13, 9, 0, 0), stamp(14, 1, 13, 9, 0, 39), 4);  // 10 s apart
const noon = () => part(stamp(14, 1, 13, 12, 0, 0), stamp(14, 1, 13, 12, 0, 19), 2);  // 10 s apart
const twoDays = () => part(stamp(14, 1, 23, 21, 24, 21), stamp(14, 1, 26, 5, 24, 20), 224);
const noDate = () => part(stamp(14, 2, 30, 9, 0, 0), stamp(14, 2, 30, 9, 0, 39), 4);
const badStop = () => part(stamp(14, 1, 13, 18, 0, 0), rawStamp(0x14, 0x01, 0x13, 0x18, 0x00, 0x3a), 3);

test("the axis: the clock when every start stamp is a date and nothing overlaps", () => {
  const cases = [
    ["one recording", [morning()], false, "clock", ""],
    ["in time order", [morning(), noon()], false, "clock", ""],
    ["a stop that is no date", [badStop()], false, "clock", ""],
    ["a start that is no date", [noDate()], false, "elapsed", "Its start stamp is not a valid date"],
    ["one of several", [morning(), noDate()], false, "elapsed", "Some start stamps are not valid dates"],
    ["overlapping", [morning(), morning()], false, "elapsed", "overlap in time"],
    ["asked for", [morning()], true, "elapsed", ""],
    ["asked for, several: end to end, said", [morning(), noon()], true, "elapsed", "laid end to end"],
  ];
  for (const [name, parts, elapsedAxis, axis, note] of cases) {
    const plot = buildPlot(parts, elapsedAxis);
    assert.equal(plot.axis, axis, name);
    assert.ok(note ? plot.note.includes(note) : plot.note === "", `${name}: ${plot.note}`);
  }
});

test("points on the clock: the recordings in time order with a gap halfway between", () => {
  const [first, second] = [morning(), noon()];
  const plot = buildPlot([second, first], false);
  const at = coreSeconds(stamp(14, 1, 13, 9, 0, 0)) * 100;
  const noonAt = coreSeconds(stamp(14, 1, 13, 12, 0, 0)) * 100;
  const gap = at + 3000 + (noonAt - at - 3000) / 2;
  assert.deepEqual([...plot.t], [at, at + 1000, at + 2000, at + 3000, gap, noonAt, noonAt + 1000]);
  assert.deepEqual([...plot.x], [...plot.t].map((t) => t / 100));
  assert.deepEqual(plot.y, [-3, -2, -1, 0, null, -3, -2]);
  assert.deepEqual([...plot.owner], [0, 0, 0, 0, -1, 1, 1]);
  assert.deepEqual([...plot.sample], [0, 1, 2, 3, 0, 0, 1]);
  assert.equal(pointClock(plot, 6), noonAt + 1000);
});

test("a recording longer than a day lies on its stamps' days", () => {
  const plot = buildPlot([twoDays()], false);
  assert.equal(plot.count, 224);
  assert.equal(plot.t[223] - plot.t[0], 223 * 90000);
  assert.equal(new Date(plot.x[223] * 1000).toISOString(), "2014-01-26T05:09:21.000Z");
});

test("points on elapsed seconds: one recording its own, several end to end", () => {
  const alone = buildPlot([morning()], true);
  assert.deepEqual([...alone.t], [0, 1000, 2000, 3000]);
  const several = buildPlot([morning(), noDate()], false);
  // The second begins one interval (10 s) after the first ended, a gap point
  // halfway between: no x is two points'.
  assert.deepEqual([...several.t], [0, 1000, 2000, 3000, 3500, 4000, 5000, 6000, 7000]);
  assert.equal(pointClock(several, 5), null);
  assert.equal(pointClock(several, 1), coreSeconds(stamp(14, 1, 13, 9, 0, 0)) * 100 + 1000);
});

test("falling elapsed times (stamps that are not BCD) are drawn in time order", () => {
  // Stop 0x25 hours: the sum is below -86400 and stays negative after the wrap.
  const falling = part(stamp(14, 1, 13, 0, 0, 0), rawStamp(0x14, 0x01, 0x13, 0x00, 0x00, 0x00), 2);
  falling.times.interval = -5;
  falling.times.hundredths = Float64Array.from([0, -500]);
  const plot = buildPlot([falling], true);
  assert.deepEqual([...plot.t], [-500, 0]);
  assert.deepEqual([...plot.sample], [1, 0]);
});

test("colours by recording: each point in its part's series alone, boundaries where a part begins", () => {
  const plot = buildPlot([morning(), noon(), part(stamp(14, 1, 13, 13, 0, 0), stamp(14, 1, 13, 13, 0, 9), 1)], false);
  // morning's 4 points, a gap, noon's 2, a gap, one more.
  for (const colours of [1, 2, 6]) {
    const {series, starts} = colourSeries(plot, colours);
    assert.equal(series.length, Math.min(colours, 3));
    for (let i = 0; i < plot.count; i++) {
      const k = plot.owner[i];
      series.forEach((values, s) => {
        assert.equal(values[i], k >= 0 && k % series.length === s ? plot.y[i] : null, `${colours}: point ${i}, series ${s}`);
      });
    }
    assert.deepEqual(starts, [plot.x[5], plot.x[8]]);
  }
  assert.deepEqual(colourSeries(buildPlot([morning()], false), 6).starts, []);
  // Points alone (the one-sample recording, point 8) are named in their
  // series, to be marked however dense the plot; none of longer recordings.
  assert.deepEqual(colourSeries(plot, 6).lone, [[], [], [8]]);
  assert.deepEqual(colourSeries(plot, 2).lone, [[8], []]);
  assert.deepEqual(colourSeries(buildPlot([morning()], false), 6).lone, [[]]);
});

test("recordings beyond the palette: the next round of colours dashed, a bounded number of series", () => {
  const palette = palettes.light;
  const cases = [  // k, colour, dash
    [0, palette[0], []], [5, palette[5], []], [6, palette[0], [8, 4]], [7, palette[1], [8, 4]],
    [12, palette[0], [2, 3]], [23, palette[5], [12, 3, 3, 3]], [24, palette[0], []], [1999, palette[1], [8, 4]],
  ];
  for (const [k, colour, dash] of cases) assert.deepEqual(recordingStyle(k, palette), {colour, dash}, `recording ${k}`);
  const styles = palette.length * dashes.length;
  const distinct = new Set(Array.from({length: styles}, (_, k) => JSON.stringify(recordingStyle(k, palette))));
  assert.equal(distinct.size, styles);
  // A plot of 8 recordings has 8 series, of 2,000 one for each style; each
  // recording's points are in the series of its style.
  for (const parts of [8, 2000]) {
    const plot = {parts: new Array(parts), count: 2 * parts - 1, owner: [], y: [], x: []};
    for (let i = 0; i < plot.count; i++) {
      plot.owner.push(i % 2 ? -1 : i / 2);
      plot.y.push(i % 2 ? null : i);
      plot.x.push(i);
    }
    const {series} = colourSeries(plot, styles);
    assert.equal(series.length, Math.min(parts, styles));
    for (let k = 0; k < parts; k++) {
      const s = series.findIndex((values) => values[2 * k] !== null);
      assert.deepEqual(recordingStyle(s, palette), recordingStyle(k, palette), `${parts}: recording ${k}`);
    }
  }
});

test("recordings of several files on one clock though they overlap: each its own line, named by file", () => {
  // Two loggers side by side, 10 s apart each, the truck's started 15 s after the fridge's, and
  // the fridge's second recording at noon: the same block offsets in both files.
  const inFile = (made, file, fileOrder) =>
    ({...made, recording: {...made.recording, file, fileOrder, startSeconds: made.times.start}});
  const fridge = inFile(morning(), "fridge/logger.bin", 0);
  const fridgeNoon = inFile(noon(), "fridge/logger.bin", 0);
  const truck = inFile(part(stamp(14, 1, 13, 9, 0, 15), stamp(14, 1, 13, 9, 0, 34), 2),
    "truck/logger.bin", 1);
  truck.recording.offset = fridge.recording.offset;
  const plot = buildPlot([fridgeNoon, truck, fridge], false);
  assert.equal(plot.axis, "clock");
  assert.ok(plot.interleaved);
  assert.deepEqual(plot.files, ["fridge/logger.bin", "truck/logger.bin"]);
  assert.deepEqual(plot.parts.map((p) => p.recording.file), ["fridge/logger.bin", "truck/logger.bin",
    "fridge/logger.bin"]);
  const at = coreSeconds(stamp(14, 1, 13, 9, 0, 0)) * 100;
  const noonAt = coreSeconds(stamp(14, 1, 13, 12, 0, 0)) * 100;
  // Every sample in time order; after each part but the last a gap at its last sample's time.
  assert.deepEqual([...plot.t], [at, at + 1000, at + 1500, at + 2000, at + 2500, at + 2500, at + 3000, at + 3000,
    noonAt, noonAt + 1000]);
  assert.deepEqual([...plot.owner], [0, 0, 1, 0, 1, -1, 0, -1, 2, 2]);
  assert.deepEqual([...plot.sample], [0, 1, 0, 2, 1, 0, 3, 0, 0, 1]);
  assert.deepEqual(plot.y, [-3, -2, -3, -1, -2, null, 0, null, -3, -2]);
  assert.equal(pointClock(plot, 4), at + 2500);
  // Each part's series joins over the others' points (undefined) and ends at its gap (null).
  const {series, starts, lone} = colourSeries(plot, 12);
  const u = undefined;
  assert.deepEqual(series, [[-3, -2, u, -1, u, u, 0, null, u, u], [u, u, -3, u, -2, null, u, u, u, u],
    [u, u, u, u, u, u, u, u, -3, -2]]);
  assert.deepEqual(starts, [(at + 1500) / 100, noonAt / 100]);
  assert.deepEqual(lone, [[], [], []]);
  // Two styles: the noon recording shares the morning's series, its line cut at the gap between them.
  assert.deepEqual(colourSeries(plot, 2).series[0], [-3, -2, u, -1, u, u, 0, null, -3, -2]);
  // The parts a range shows: those with a sample in it.
  assert.deepEqual(partsInRange(plot, 2, 4), {first: 0, last: 1});
  assert.deepEqual(partsInRange(plot, 5, 5), null);
  assert.deepEqual(partsInRange(plot, 8, 9), {first: 2, last: 2});
  const legend = legendOf(plot, 0, plot.count - 1, palettes.light);
  assert.deepEqual(legend.entries.map((entry) => entry.text), ["fridge/logger.bin: Logge, 2014-01-13 09:00:00",
    "truck/logger.bin: Logge, 2014-01-13 09:00:15", "fridge/logger.bin: Logge, 2014-01-13 12:00:00"]);

  // Recordings of one file that overlap are still a clock gone wrong: elapsed seconds, end to end,
  // in file order.
  const again = inFile(morning(), "fridge/logger.bin", 0);
  const wrong = buildPlot([truck, again, fridge], false);
  assert.equal(wrong.axis, "elapsed");
  assert.ok(!wrong.interleaved);
  assert.deepEqual(wrong.parts, [fridge, again, truck].map((p) => ({...p, order: [...p.times.hundredths.keys()]})));
  // Files that do not overlap keep the layout of one file: a gap halfway, no file needed.
  const apart = buildPlot([fridge, inFile(noon(), "truck/logger.bin", 1)], false);
  assert.equal(apart.axis, "clock");
  assert.ok(!apart.interleaved);
  assert.deepEqual([...apart.owner], [0, 0, 0, 0, -1, 1, 1]);
});

test("recordings of several files overlapping: every point in time order, as a plain sort of them all lays them", () => {
  // The plain way: every sample and each part's gap (after its last sample,
  // at its time; none after the last part) an object, sorted by time, then
  // plot order, then place in the part.
  function plain(plot) {
    const points = [];
    plot.parts.forEach((part, k) => {
      const base = part.times.start * 100;
      part.order.forEach((i, j) => points.push({t: base + part.times.hundredths[i], k, i, j, gap: false}));
      if (part.order.length > 0 && k < plot.parts.length - 1) {
        points.push({t: base + part.times.hundredths[part.order.at(-1)], k, i: 0, j: part.order.length, gap: true});
      }
    });
    points.sort((a, b) => a.t - b.t || a.k - b.k || a.j - b.j);
    return {t: points.map((p) => p.t), owner: points.map((p) => (p.gap ? -1 : p.k)),
      sample: points.map((p) => (p.gap ? 0 : p.i)), gapOf: points.map((p) => (p.gap ? p.k : -1)),
      y: points.map((p) => (p.gap ? null : (plot.parts[p.k].values ?? plot.parts[p.k].samples)[p.i]))};
  }
  const next = random(71);
  const int = (n) => Math.floor(next() * n);
  let plots = 0;
  for (let round = 0; round < 300; round++) {
    const parts = [];
    const files = 2 + int(3);
    for (let f = 0; f < files; f++) {
      // Each file's recordings one after another; the files over the same hours.
      let start = 1.4e9 + int(600);
      for (let r = 0, recordings = int(6); r < recordings; r++) {
        const count = int(12);
        // Seconds between samples: 0 (all at the start), whole, or falling
        // (stamps that are not BCD), then listed from the last.
        const step = [0, 1, 7, 60, -3][int(5)] * 100;
        const hundredths = Float64Array.from({length: count}, (_, i) => (step < 0 ? (count - 1 - i) * -step : i * step));
        const samples = Int8Array.from({length: count}, () => int(256) - 128);
        parts.push({recording: {header: `L${f}`, offset: r * 256, file: `f${f}`, fileOrder: f},
          times: {start, hundredths, interval: step / 100, multiDay: false, span: 0}, samples,
          values: next() < 0.5 ? Float64Array.from(samples, (raw) => raw / 4) : undefined});
        start += Math.abs(step / 100) * count + 1 + int(300);
      }
    }
    const plot = buildPlot(parts.sort(() => next() - 0.5), false);
    if (!plot.interleaved) continue;
    plots += 1;
    const expected = plain(plot);
    assert.deepEqual({t: [...plot.t], owner: [...plot.owner], sample: [...plot.sample], gapOf: [...plot.gapOf],
      y: plot.y}, expected, `round ${round}`);
    assert.deepEqual([...plot.x], expected.t.map((t) => t / 100), `round ${round}`);
    assert.equal(plot.count, expected.t.length, `round ${round}`);
  }
  assert.ok(plots >= 150, `${plots} plots interleaved`);
});
