import {test} from "node:test";
import assert from "node:assert/strict";
import {listGeometry, rowsTop, scrollTopFor, maxListPixels, listText} from "../src/list.js";
import {fullRange, zoomRange, nearestSample, clockTicks} from "../src/zoom.js";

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

test("a row's text: header, samples and stamps as stored", () => {
  assert.equal(listText({header: "LoggeABCDEFGH", statedCount: 3, rowCount: 3, startText: "14/1/13 9:30:5",
    stopText: "14/1/13 9:31:4"}), "LoggeABCDEFGH  (3 samples)\n14/1/13 9:30:5 – 14/1/13 9:31:4");
  assert.equal(listText({header: "Logge,a,b,c,d", statedCount: 255, rowCount: 224, startText: "a", stopText: "b"}),
    "Logge,a,b,c,d  (255 samples, 224 in the block)\na – b");
  assert.equal(listText({header: "Logge", statedCount: 1, rowCount: 1, startText: "a", stopText: "b"}),
    "Logge  (1 sample)\na – b");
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
