import {test} from "node:test";
import assert from "node:assert/strict";
import {slicesOf, blockRuns, readBlocks, sliceBytes, runGapBytes, runMostBytes} from "../src/reading.js";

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
  // Every block of a large file: runs of runMostBytes, so that a read
  // overtaken stops within one.
  const every = Array.from({length: (2.5 * runMostBytes) / 256}, (_, k) => k * 256);
  const perRun = runMostBytes / 256;
  assert.deepEqual(blockRuns(every), [[0, perRun], [perRun, 2 * perRun], [2 * perRun, every.length]]);
});

test("a read of blocks aborted reads no further run of the file, and throws the abort", async () => {
  const far = runGapBytes + 256;
  const reads = [];
  const controller = new AbortController();
  let abortAfter = Infinity;  // reads
  const file = {slice: (from, to) => ({arrayBuffer: async () => {
    reads.push(from);
    if (reads.length === abortAfter) controller.abort();
    return new ArrayBuffer(to - from);
  }})};
  const offsets = [0, far, 2 * far, 3 * far];
  assert.equal((await readBlocks(file, offsets)).byteLength, 4 * 256);
  reads.length = 0;
  abortAfter = 2;  // while the second run is read
  await assert.rejects(readBlocks(file, offsets, controller.signal), (error) => error.name === "AbortError");
  assert.deepEqual(reads, [0, far]);
  reads.length = 0;
  await assert.rejects(readBlocks(file, offsets, controller.signal), (error) => error.name === "AbortError");
  assert.deepEqual(reads, [], "aborted before it began");
});
