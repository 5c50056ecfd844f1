import {test} from "node:test";
import assert from "node:assert/strict";
import {listGeometry, rowsTop, scrollTopFor, maxListPixels, listText, listLayout} from "../src/list.js";
import {fullRange, zoomRange, nearestSample, stepSample, clockTicks, touchRange, chartKey, wheelFactor, touchGesture}
  from "../src/zoom.js";
import {buildPlot} from "../src/plot_data.js";
import {readoutFields} from "../src/plot_text.js";
import {shownRange} from "../src/ranges.js";
import {fileParts, recordingBlock, stamp} from "./helpers.js";

test("a list of 400,000 recordings fits every engine's height and scrolls to its last row", () => {
  // Firefox lays out at most about 17.9 million pixels, Chromium 33.5 million.
  for (const [count, rowHeight, viewport] of [[400000, 48, 480], [400000, 96, 300], [1000000, 48, 800],
    [5, 48, 480], [166666, 48, 480]]) {
    const shape = listGeometry(count, rowHeight, viewport);
    assert.ok(shape.height <= maxListPixels && shape.height < 17.8e6, `${count}: ${shape.height}`);
    const bottom = shape.height - viewport;  // the furthest a list can be scrolled
    if (count * rowHeight <= maxListPixels) assert.equal(shape.scale, 1);
    // Scrolled to its end, the last row is in full view.
    if (bottom > 0) assert.ok(Math.abs(rowsTop(shape, bottom) - (count * rowHeight - viewport)) < 1e-6 * count);
    // Every row brought into view by the keyboard, from the top or the
    // bottom, is within reach and in view.
    for (const from of [0, Math.max(bottom, 0)]) {
      for (const index of [0, 1, Math.floor(count / 2), count - 2, count - 1]) {
        const scrollTop = Math.min(Math.max(scrollTopFor(shape, index, from, viewport), 0), Math.max(bottom, 0));
        const top = rowsTop(shape, scrollTop);
        assert.ok(index * rowHeight >= top - shape.scale && (index + 1) * rowHeight <= top + viewport + shape.scale,
          `${count}: row ${index} from ${from}`);
      }
    }
  }
});

test("a row's text: header, samples and the stamps' dates (the stop's only when another day), or the text as stored where a stamp is no date", () => {
  const at = (text) => Date.parse(`${text}Z`) / 1000;
  assert.equal(listText({header: "LoggeABCDEFGH", statedCount: 3, rowCount: 3, startText: "14/1/13 9:30:5",
    stopText: "14/1/13 9:31:4", startSeconds: at("2014-01-13T09:30:05"), stopSeconds: at("2014-01-13T09:31:04")}),
  "LoggeABCDEFGH  (3 samples)\n2014-01-13 09:30:05 – 09:31:04");
  assert.equal(listText({header: "Logge,a,b,c,d", statedCount: 255, rowCount: 224, startText: "99/12/31 23:59:59",
    stopText: "0/1/1 0:0:0", startSeconds: at("1999-12-31T23:59:59"), stopSeconds: at("2000-01-01T00:00:00")}),
  "Logge,a,b,c,d  (255 samples, 224 in the block)\n1999-12-31 23:59:59 – 2000-01-01 00:00:00");
  assert.equal(listText({header: "Logge", statedCount: 1, rowCount: 1, startText: "14/1/13 9:0:0",
    stopText: "14/2/30 9:0:0", startSeconds: at("2014-01-13T09:00:00"), stopSeconds: null}),
  "Logge  (1 sample)\n2014-01-13 09:00:00 – 14/2/30 9:0:0 (no date)");
  assert.equal(listText({header: "Logge", statedCount: 1, rowCount: 1, startText: "14/2/30 9:0:0",
    stopText: "14/1/13 24:0:0", startSeconds: null, stopSeconds: null}),
  "Logge  (1 sample)\n14/2/30 9:0:0 (no date) – 14/1/13 24:0:0 (no date)");
});

test("zoom stays within the whole, and the nearest sample skips gaps", () => {
  const plot = {x: Float64Array.from([10, 20, 30, 30, 40]), owner: [0, 0, 0, -1, 1], count: 5};
  const whole = fullRange(plot);
  assert.deepEqual(whole, {min: 10, max: 40});
  assert.deepEqual(fullRange({x: [5], count: 1}), {min: 4, max: 6});
  assert.deepEqual(zoomRange(whole, whole, 0.5, 25), {min: 17.5, max: 32.5});
  assert.deepEqual(zoomRange(whole, whole, 0.5, 10), {min: 10, max: 25});
  assert.deepEqual(zoomRange({min: 30, max: 40}, whole, 0.5, 40), {min: 35, max: 40});
  assert.deepEqual(zoomRange({min: 20, max: 30}, whole, 2, 28), {min: 12, max: 32});
  assert.deepEqual(zoomRange({min: 30, max: 40}, whole, 1.5, 39), {min: 25, max: 40});
  assert.deepEqual(zoomRange({min: 20, max: 30}, whole, 4, 25), whole);
  assert.deepEqual([0, 3, 4, 9, -2].map((i) => nearestSample(plot, i)), [0, 2, 4, 4, 0]);
  assert.equal(nearestSample({owner: [-1], count: 1}, 0), -1);
});

test("arrow steps count samples, not points: they cross the gaps between recordings both ways and stop at the ends", () => {
  // Points 0-11 of recording 0, a gap at 12, 13-24 of recording 1, a gap at
  // 25, 26 of recording 2 (one sample).
  const owner = [...Array(12).fill(0), -1, ...Array(12).fill(1), -1, 2];
  const plot = {owner, count: owner.length};
  const cases = [
    // [from, steps, to]
    [11, 1, 13], [11, 10, 22], [13, -1, 11], [22, -10, 11], [8, 10, 19], [15, -10, 4],
    [0, -1, 0], [0, -10, 0], [26, 1, 26], [26, 10, 26], [24, 1, 26], [24, 10, 26], [20, 10, 26],
    [3, -10, 0], [26, -1, 24], [26, -10, 15], [5, 0, 5],
    [12, 1, 11], [25, -1, 24], [-1, 1, 0],  // from no sample: the nearest
  ];
  for (const [from, steps, to] of cases) assert.equal(stepSample(plot, from, steps), to, `${from} ${steps}`);
  assert.equal(stepSample({owner: [-1], count: 1}, 0, 1), -1);
});

test("the plot's keys move the readout a sample, or ten with Shift, over the gap between two recordings either way, and stay at the plot's ends", async () => {
  // Two recordings of 15 samples a second apart, an hour between them: as
  // the chart's keydown does (chart_input.js), each key's action moves the
  // readout's point by samples, or to the first or last point shown.
  const blocks = [["LoggeFIRST-01", 10], ["LoggeSECOND-1", 11]].map(([header, hour]) =>
    recordingBlock(stamp(14, 3, 5, hour, 0, 0), stamp(14, 3, 5, hour, 0, 14), 15, Array.from({length: 15}, (_, i) => i),
      header));
  const plot = buildPlot(await fileParts(new Uint8Array([...blocks[0], ...blocks[1]])), false);
  assert.equal(plot.axis, "clock");
  const whole = fullRange(plot);
  const points = shownRange(plot, whole.min, whole.max);
  let index = -1;
  const press = (key, shift = false) => {
    const action = chartKey(key, shift);
    index = nearestSample(plot, action.move ? stepSample(plot, index, action.move) : points[action.to]);
  };
  const [right, left, home, end] = ["ArrowRight", "ArrowLeft", "Home", "End"].map((key) => [key, false]);
  const [shiftRight, shiftLeft] = ["ArrowRight", "ArrowLeft"].map((key) => [key, true]);
  // [keys, the readout's recording and sample after them]
  const steps = [
    [[home], "FIRST-01", "1 of 15"], [[shiftRight], "FIRST-01", "11 of 15"],
    [[right, right, right, right], "FIRST-01", "15 of 15"], [[right], "SECOND-1", "1 of 15"], [[left], "FIRST-01", "15 of 15"],
    [[shiftRight], "SECOND-1", "10 of 15"], [[shiftLeft], "FIRST-01", "15 of 15"],
    [[right, shiftLeft], "FIRST-01", "6 of 15"], [[shiftLeft], "FIRST-01", "1 of 15"],
    [[left], "FIRST-01", "1 of 15"], [[end], "SECOND-1", "15 of 15"], [[right], "SECOND-1", "15 of 15"],
    [[shiftRight], "SECOND-1", "15 of 15"], [[shiftLeft], "SECOND-1", "5 of 15"],
  ];
  for (const [keys, recording, sample] of steps) {
    for (const [key, shift] of keys) press(key, shift);
    const readout = readoutFields(plot, index);
    assert.deepEqual([readout.recording, readout.sample], [`Logge${recording}`, sample], JSON.stringify(keys));
  }
});

test("clock tick labels: the date where it changes, years at day ticks", () => {
  const at = (...f) => Date.UTC(...f) / 1000;
  assert.deepEqual(clockTicks([at(2014, 0, 13, 23, 59, 50), at(2014, 0, 13, 23, 59, 55), at(2014, 0, 14, 0, 0, 0)], 5),
    ["23:59:50\n2014-01-13", "23:59:55", "00:00:00\n2014-01-14"]);
  assert.deepEqual(clockTicks([at(2014, 0, 13, 12, 0, 0), at(2014, 0, 13, 18, 0, 0)], 21600),
    ["12:00\n2014-01-13", "18:00"]);
  assert.deepEqual(clockTicks([at(2014, 11, 31), at(2015, 0, 1), at(2015, 0, 2)], 86400),
    ["12-31\n2014", "01-01\n2015", "01-02"]);
  assert.deepEqual(clockTicks([at(2014, 0, 13, 9, 30, 5) + 0.25], 0.25), ["09:30:05.25\n2014-01-13"]);
});

test("touch: the values under the fingers stay under them, within the whole range", () => {
  const whole = {min: 0, max: 1000};
  const start = {min: 100, max: 300};  // 200 s over 400 pixels: 0.5 s a pixel
  const width = 400;
  // [fingers at the start, fingers now, expected range]
  const cases = [
    [[100], [100], {min: 100, max: 300}],               // a tap moves nothing
    [[100], [300], {min: 0, max: 200}],                 // drag right 200 px: 100 s earlier
    [[300], [100], {min: 200, max: 400}],               // drag left
    [[100], [500], {min: 0, max: 200}],                 // past the start of the whole: kept within it
    [[100, 300], [0, 400], {min: 150, max: 250}],       // spread to twice apart: half the span, same values
    [[0, 400], [100, 300], {min: 0, max: 400}],         // pinched to half apart: twice the span, kept within
    [[200, 300], [200, 400], {min: 150, max: 250}],     // one finger held still: its value stays
    [[0, 400], [180, 220], whole],                      // pinched far: the whole range
  ];
  for (const [from, to, expected] of cases) {
    assert.deepEqual(touchRange(start, from, to, width, whole), expected, `${from} -> ${to}`);
  }
  // The values under both fingers after a pinch are the values under them before.
  const valueAt = (range, x) => range.min + (x / width) * (range.max - range.min);
  const after = touchRange(start, [120, 260], [90, 350], width, whole);
  assert.ok(Math.abs(valueAt(after, 90) - valueAt(start, 120)) < 1e-9);
  assert.ok(Math.abs(valueAt(after, 350) - valueAt(start, 260)) < 1e-9);
  // Fingers spread far apart stop at the narrowest range.
  assert.ok(Math.abs(touchRange(start, [200, 201], [0, 400], width, whole, 1).max -
    touchRange(start, [200, 201], [0, 400], width, whole, 1).min - 1) < 1e-9);
});

test("keys on the plot and the wheel: what each asks of the readout and the range", () => {
  const cases = [
    ["ArrowRight", false, {move: 1}], ["ArrowRight", true, {move: 10}], ["ArrowLeft", false, {move: -1}],
    ["ArrowLeft", true, {move: -10}], ["Home", false, {to: "from"}], ["End", true, {to: "to"}],
    ["+", false, {zoom: 0.5}], ["=", false, {zoom: 0.5}], ["-", false, {zoom: 2}], ["0", false, {whole: true}],
    ["Escape", false, {whole: true}], ["a", false, null], ["ArrowUp", false, null], ["Tab", true, null],
  ];
  for (const [key, shift, expected] of cases) assert.deepEqual(chartKey(key, shift), expected, `${key} ${shift}`);
  // The wheel zooms only with Ctrl or Cmd (a touchpad's pinch comes so); in by turning away.
  const wheel = [[{deltaY: -3}, null], [{deltaY: 3, ctrlKey: true}, 1 / 0.75], [{deltaY: -3, metaKey: true}, 0.75],
    [{deltaY: -3, ctrlKey: false, metaKey: false}, null]];
  for (const [event, expected] of wheel) assert.equal(wheelFactor(event), expected, JSON.stringify(event));
});

test("touch gestures: a tap is a tap, a drag or a pinch moves the range, a lifted finger leaves the other where it is", () => {
  const whole = {min: 0, max: 1000};
  const width = 400;
  const start = {min: 100, max: 300};
  // A finger down and up within the slop: a tap, and the range untouched.
  let touches = touchGesture(8);
  touches.down(1, 100, 50, start);
  assert.equal(touches.move(1, 106, 55, width, whole), null);
  assert.equal(touches.up(1, true, start), true);
  assert.equal(touches.has(1), false);
  // Lost rather than lifted (the browser took the pointer): no tap.
  touches.down(1, 100, 50, start);
  assert.equal(touches.up(1, false, start), false);
  // Moved past the slop, sideways or up and down: a drag, never a tap.
  for (const [x, y] of [[109, 50], [100, 59]]) {
    touches = touchGesture(8);
    touches.down(1, 100, 50, start);
    assert.deepEqual(touches.move(1, x, y, width, whole), touchRange(start, [100], [x], width, whole));
    assert.equal(touches.up(1, true, start), false, `${x} ${y}`);
  }
  // A second finger: a pinch from the first small move, over the range when
  // it went down and from where the first finger is then; never a tap.
  touches = touchGesture(8);
  touches.down(1, 100, 50, start);
  const dragged = touches.move(1, 150, 50, width, whole);
  touches.down(2, 300, 50, dragged);
  assert.deepEqual(touches.move(2, 303, 50, width, whole), touchRange(dragged, [150, 300], [150, 303], width, whole));
  touches.move(1, 50, 50, width, whole);
  const pinched = touches.move(2, 400, 50, width, whole);
  assert.deepEqual(pinched, touchRange(dragged, [150, 300], [50, 400], width, whole));
  assert.ok(pinched.max - pinched.min < dragged.max - dragged.min);
  // Finger 2 lifts, and finger 1 drags on from where it is, over the range
  // the plot has now.
  assert.equal(touches.up(2, true, pinched), false);
  assert.deepEqual(touches.move(1, 150, 50, width, whole), touchRange(pinched, [50], [150], width, whole));
  // Two fingers down and up again without moving: no tap either.
  touches = touchGesture(8);
  touches.down(1, 100, 50, start);
  touches.down(2, 200, 50, start);
  assert.equal(touches.up(2, true, start), false);
  assert.equal(touches.up(1, true, start), false);
  assert.equal(touches.move(7, 10, 10, width, whole), null, "a finger that never went down");
  touches.clear();
  assert.equal(touches.has(1), false);
});

test("recordings of several files are laid out under their labels, numbered across the files", () => {
  // The rows written out one by one, the slow way: a label's row before
  // each group when labelled, then its recordings.
  const reference = (counts, labelled) => {
    const rows = [];
    let index = 0;
    counts.forEach((count, group) => {
      if (labelled) rows.push({group, index: -1});
      for (let k = 0; k < count; k++) rows.push({group, index: index++});
    });
    return rows;
  };
  let seed = 7;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const cases = [[[5], false], [[5], true], [[1, 1, 1], true], [[3, 400000, 2], true], [[2, 9], false]];
  for (let k = 0; k < 200; k++) {
    cases.push([Array.from({length: 1 + random(8)}, () => 1 + random(6)), random(2) === 1]);
  }
  for (const [counts, labelled] of cases) {
    const rows = counts.length > 2 && counts[1] === 400000 ? null : reference(counts, labelled);
    const layout = listLayout(counts, labelled);
    const total = counts.reduce((a, b) => a + b, 0);
    assert.equal(layout.rows, total + (labelled ? counts.length : 0));
    if (rows === null) {
      // Only the ends and the joins of a large file's group.
      assert.deepEqual([layout.at(0), layout.at(1), layout.at(4), layout.at(400004), layout.at(400005),
        layout.at(400006)], [{group: 0, index: -1}, {group: 0, index: 0}, {group: 1, index: -1},
        {group: 1, index: 400002}, {group: 2, index: -1}, {group: 2, index: 400003}]);
      assert.deepEqual([layout.rowOf(0), layout.rowOf(3), layout.rowOf(400002), layout.rowOf(400003)],
        [1, 5, 400004, 400006]);
      continue;
    }
    rows.forEach((row, at) => {
      assert.deepEqual(layout.at(at), row, `${counts} ${labelled} row ${at}`);
      if (row.index >= 0) {
        assert.equal(layout.rowOf(row.index), at);
        assert.equal(layout.groupOf(row.index), row.group);
      }
    });
  }
});
