import {test} from "node:test";
import assert from "node:assert/strict";
import {slicesOf, blockRuns, sliceBytes, runGapBytes} from "../src/reading.js";

test("slices cover a file exactly, whole blocks each but the last, and an empty file has one", () => {
  assert.deepEqual(slicesOf(0), [{at: 0, end: 0, last: true}]);
  assert.deepEqual(slicesOf(300), [{at: 0, end: 300, last: true}]);
  assert.deepEqual(slicesOf(sliceBytes), [{at: 0, end: sliceBytes, last: true}]);
  assert.deepEqual(slicesOf(sliceBytes + 1), [{at: 0, end: sliceBytes, last: false},
    {at: sliceBytes, end: sliceBytes + 1, last: true}]);
  assert.equal(sliceBytes % 256, 0);
  // Sizes past 4 GiB too: offsets are numbers, not 32 bits.
  for (const size of [100 * 1024 * 1024 + 44, 2 ** 32 + sliceBytes + 44]) {
    const slices = slicesOf(size);
    assert.equal(slices.length, Math.ceil(size / sliceBytes));
    slices.forEach((slice, k) => {
      assert.equal(slice.at, k === 0 ? 0 : slices[k - 1].end);
      assert.equal(slice.end - slice.at, slice.last ? size % sliceBytes : sliceBytes);
      assert.equal(slice.last, k === slices.length - 1);
    });
    assert.equal(slices.at(-1).end, size);
  }
});

test("blocks are read in runs of near neighbours", () => {
  const far = runGapBytes + 256;
  assert.deepEqual(blockRuns([]), []);
  assert.deepEqual(blockRuns([0]), [[0, 1]]);
  assert.deepEqual(blockRuns([0, 256, 512, 512 + runGapBytes]), [[0, 4]]);
  assert.deepEqual(blockRuns([0, far, far + 256, 3 * far]), [[0, 1], [1, 3], [3, 4]]);
});
