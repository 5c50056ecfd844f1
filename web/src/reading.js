// Reading logger.bin on the page's own thread: a worker may not read a chosen
// or dropped file in every engine (WebKit refuses on a page opened from
// disk), so the page reads it and gives the bytes over.
import {blockSize} from "./block_layout.js";

export {blockSize};
// Slices of 4 MiB: few reads and messages, and little held at once.
export const sliceBytes = 16384 * blockSize;
// Blocks this close are read in one piece of the file for a plot.
export const runGapBytes = 64 * 1024;

// The slices of a file of `size` bytes: [{at, end, last}], at least one, so
// that an empty file too is listed and made.
export function slicesOf(size) {
  const slices = [];
  for (let at = 0; at < size || slices.length === 0; at += sliceBytes) {
    slices.push({at, end: Math.min(at + sliceBytes, size), last: at + sliceBytes >= size});
  }
  return slices;
}

// The runs of ascending block offsets to read in one piece each: [first,
// end) indices into `offsets`, a run ending where the next block is more than
// runGapBytes further on.
export function blockRuns(offsets) {
  const runs = [];
  for (let first = 0; first < offsets.length;) {
    let end = first + 1;
    while (end < offsets.length && offsets[end] - offsets[end - 1] <= runGapBytes) end++;
    runs.push([first, end]);
    first = end;
  }
  return runs;
}

// The blocks of `file` at `offsets` (ascending), 256 bytes each, one after
// another in an ArrayBuffer.
export async function readBlocks(file, offsets) {
  const out = new Uint8Array(offsets.length * blockSize);
  for (const [first, end] of blockRuns(offsets)) {
    const from = offsets[first];
    const bytes = new Uint8Array(await file.slice(from, offsets[end - 1] + blockSize).arrayBuffer());
    for (let i = first; i < end; i++) out.set(bytes.subarray(offsets[i] - from, offsets[i] - from + blockSize), i * blockSize);
  }
  return out.buffer;
}
