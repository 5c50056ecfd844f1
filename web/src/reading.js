// Reading logger.bin on the page's own thread: a worker may not read a chosen
// or dropped file in every engine (WebKit refuses on a page opened from
// disk), so the page reads it and gives the bytes over.
import {blockSize} from "./block_layout.js";

export {blockSize};
// Slices of 4 MiB: few reads and messages, and little held at once.
export const sliceBytes = 16384 * blockSize;
// Blocks this close are read in one piece of the file for a plot, of at
// most runMostBytes: a read overtaken by the next plot's (a key held down
// over a large selection) stops at the end of the piece being read.
export const runGapBytes = 64 * 1024;
export const runMostBytes = sliceBytes;

// The slices of a file of `size` bytes: [{at, end, last}], at least one, so
// that an empty file too is listed and made.
export function slicesOf(size) {
  const slices = [];
  for (let at = 0; at < size || slices.length === 0; at += sliceBytes) {
    slices.push({at, end: Math.min(at + sliceBytes, size), last: at + sliceBytes >= size});
  }
  return slices;
}

// The bytes of `slice` (see slicesOf()) of `file`, an ArrayBuffer. A file of
// one slice is read whole: a slice of it would be a Blob of its own, which
// Chromium registers with its browser process, once a file of a folder of
// thousands.
export function readSlice(file, slice) {
  const whole = slice.at === 0 && slice.end === file.size;
  return (whole ? file : file.slice(slice.at, slice.end)).arrayBuffer();
}

// The runs of ascending block offsets to read in one piece each: [first,
// end) indices into `offsets`, a run ending where the next block is more than
// runGapBytes further on, or would end past runMostBytes from its first.
export function blockRuns(offsets) {
  const runs = [];
  for (let first = 0; first < offsets.length;) {
    let end = first + 1;
    while (end < offsets.length && offsets[end] - offsets[end - 1] <= runGapBytes &&
      offsets[end] + blockSize - offsets[first] <= runMostBytes) end++;
    runs.push([first, end]);
    first = end;
  }
  return runs;
}

// The blocks of `file` at `offsets` (ascending), 256 bytes each, one after
// another in an ArrayBuffer. Once `signal` aborts, no further run is read and
// the signal's reason is thrown.
export async function readBlocks(file, offsets, signal = null) {
  const out = new Uint8Array(offsets.length * blockSize);
  for (const [first, end] of blockRuns(offsets)) {
    signal?.throwIfAborted();
    const from = offsets[first];
    const bytes = new Uint8Array(await file.slice(from, offsets[end - 1] + blockSize).arrayBuffer());
    for (let i = first; i < end; i++) out.set(bytes.subarray(offsets[i] - from, offsets[i] - from + blockSize), i * blockSize);
  }
  signal?.throwIfAborted();
  return out.buffer;
}
