import {test} from "node:test";
import assert from "node:assert/strict";
import {crc32} from "node:zlib";
import {buildPlot, partsInRange, palettes} from "../src/plot_data.js";
import {legendOf} from "../src/legend.js";
import {plotTitle, wrapText, flowRows, withText} from "../src/png_layout.js";
import {stamp, recording, clockTimes, coreSeconds} from "./helpers.js";

const palette = palettes.light;

function part(header, hour, count, offset) {
  const start = stamp(14, 1, 13, hour, 0, 0);
  const given = recording(start, stamp(14, 1, 13, hour, 0, Math.max(count * 10 - 1, 0)), count);
  return {recording: {header, offset, startSeconds: coreSeconds(start), startText: "x"}, times: clockTimes(given),
    samples: new Int8Array(given.rowCount)};
}

// On the clock: A (4 points), a gap, B (2), a gap, C (1); E, of no samples,
// between A and B.
const plot = buildPlot([part("LoggeA", 9, 4, 0), part("LoggeE", 10, 0, 256), part("LoggeB", 12, 2, 512),
  part("LoggeC", 13, 1, 768)], false);

// A plot of `count` recordings of a sample each, a gap between two.
function manyPlot(count) {
  const parts = Array.from({length: count}, (_, k) =>
    ({recording: {header: `Logge${k}`, startSeconds: 1389603600 + 60 * k, startText: ""}}));
  return {parts, count: 2 * count - 1, owner: Array.from({length: 2 * count - 1}, (_, i) => (i % 2 ? -1 : i / 2))};
}

test("the recordings a range shows: those of its first and last samples and all between", () => {
  assert.deepEqual([...plot.owner], [0, 0, 0, 0, -1, 2, 2, -1, 3]);
  const cases = [  // from, to, parts
    [0, 8, {first: 0, last: 3}],  // every point: every recording, E too
    [1, 2, {first: 0, last: 0}],
    [3, 5, {first: 0, last: 2}],  // E lies between
    [4, 6, {first: 2, last: 2}],  // from a gap
    [6, 7, {first: 2, last: 2}],  // to a gap
    [7, 8, {first: 3, last: 3}],
    [4, 4, null],  // a gap alone
    [5, 4, null],  // no point
  ];
  for (const [from, to, expected] of cases) {
    assert.deepEqual(partsInRange(plot, from, to), expected, `${from} to ${to}`);
  }
});

test("the legend names the recordings of the range shown in their colours and dashes", () => {
  const entry = (k, name, time) => ({text: `${name}, 2014-01-13 ${time}`, colour: palette[k % 6],
    dash: [[], [8, 4], [2, 3], [12, 3, 3, 3]][Math.floor(k / 6) % 4]});
  const many = (k) => entry(k, `Logge${k}`, `09:${String(k).padStart(2, "0")}:00`);
  const cases = [  // name, plot, from, to, legend
    ["one recording", buildPlot([part("LoggeA", 9, 4, 0)], false), 0, 3, null],
    ["all", plot, 0, 8, {entries: [entry(0, "LoggeA", "09:00:00"), entry(1, "LoggeE", "10:00:00"),
      entry(2, "LoggeB", "12:00:00"), entry(3, "LoggeC", "13:00:00")], more: ""}],
    ["zoomed", plot, 6, 8, {entries: [entry(2, "LoggeB", "12:00:00"), entry(3, "LoggeC", "13:00:00")], more: ""}],
    ["a gap", plot, 4, 4, {entries: [], more: "No recording in the range shown."}],
    ["14, all", manyPlot(14), 0, 26, {entries: Array.from({length: 12}, (_, k) => many(k)),
      more: "and 2 more recordings in the range shown."}],
    ["30, all", manyPlot(30), 0, 58, {entries: Array.from({length: 12}, (_, k) => many(k)),
      more: "and 18 more recordings in the range shown; the colours and dashes repeat every 24 recordings, " +
        "in the order of the plot."}],
    ["30, zoomed to the 24th and 25th", manyPlot(30), 46, 49, {entries: [many(23), many(24)],
      more: "The colours and dashes repeat every 24 recordings, in the order of the plot."}],
    ["30, zoomed past the 12 first", manyPlot(30), 24, 58, {entries: Array.from({length: 12}, (_, k) => many(k + 12)),
      more: "and 6 more recordings in the range shown; the colours and dashes repeat every 24 recordings, " +
        "in the order of the plot."}],
  ];
  for (const [name, shown, from, to, expected] of cases) {
    assert.deepEqual(legendOf(shown, from, to, palette), expected, name);
  }
});

test("the PNG's title names the recordings whole, over as many lines as it takes", () => {
  const named = (count) => manyPlot(count).parts;
  assert.equal(plotTitle(named(1)), "Logge0");
  assert.equal(plotTitle(named(8)), "8 recordings: Logge0, Logge1, Logge2, Logge3, Logge4, Logge5, Logge6, Logge7");
  assert.equal(plotTitle(named(24)).split(", ").length, 24);
  assert.equal(plotTitle(named(2000)), "2,000 recordings, Logge0 to Logge1999 in the order of the plot");
  const measure = (text) => text.length;  // one unit a character
  const cases = [  // text, width, lines
    ["8 recordings: LoggeA, LoggeB", 14, ["8 recordings:", "LoggeA, LoggeB"]],
    ["8 recordings: LoggeA, LoggeB", 28, ["8 recordings: LoggeA, LoggeB"]],
    ["abcdefghij", 4, ["abcd", "efgh", "ij"]],  // a word wider than a line
    ["a bcdefghij k", 4, ["a", "bcde", "fghi", "j k"]],
    ["", 4, [""]],
  ];
  for (const [text, width, lines] of cases) {
    assert.deepEqual(wrapText(text, width, measure), lines, `${text} in ${width}`);
  }
  // Legend entries in rows: two fit in 12 with a gap of 1, the widest alone.
  assert.deepEqual(flowRows([5, 5, 5, 12, 3, 3], 12, 1), [[0, 1], [2], [3], [4, 5]]);
  assert.deepEqual(flowRows([], 12, 1), []);
});

test("the PNG keeps its title as UTF-8 text in a chunk after its header", () => {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), Buffer.from(data)]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const signature = Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]);
  const ihdr = chunk("IHDR", Buffer.from([0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0]));
  const rest = Buffer.concat([chunk("IDAT", Buffer.from([1, 2, 3])), chunk("IEND", Buffer.alloc(0))]);
  const text = "2 recordings: Logge°C\n09:00 to 10:00 – 5 samples";
  const expected = Buffer.concat([signature, ihdr,
    chunk("iTXt", Buffer.concat([Buffer.from("Title\0\0\0\0\0"), Buffer.from(text, "utf8")])), rest]);
  const png = new Uint8Array(Buffer.concat([signature, ihdr, rest]));
  assert.deepEqual(Buffer.from(withText(png, "Title", text)), expected);
});
