// The recordings a plot asks for: the blocks the page read, each converted
// again by the program's units, so that the plot has logger.csv's own rows
// and the doubles they were written from, and its samples on the logger's
// clock as the converter places them (Converter.convertRecording()).
import {blockSize, samplesOffset, startStampOffset, stopStampOffset, timeStampSize} from "../src/block_layout.js";
import {latin1} from "./converter.js";

// The recordings of `blocks` (an ArrayBuffer of 256 bytes a block), whose
// file offsets are `offsets`, and the buffers to give over with them.
export function recordingsAt(converter, offsets, blocks) {
  const bytes = new Uint8Array(blocks);
  const recordings = [];
  const transfers = [];
  offsets.forEach((offset, k) => {
    const block = bytes.subarray(k * blockSize, (k + 1) * blockSize);
    const {elapsed, interval, duration, times} = converter.convertRecording(block);
    const samples = new Int8Array(block.buffer, block.byteOffset + samplesOffset, elapsed.length).slice();
    recordings.push({
      offset,
      elapsed,
      samples,
      rows: latin1(converter.rows()),
      interval,
      duration,
      times,
      start: Array.from(block.subarray(startStampOffset, startStampOffset + timeStampSize)),
      stop: Array.from(block.subarray(stopStampOffset, stopStampOffset + timeStampSize)),
    });
    transfers.push(elapsed.buffer, samples.buffer, times.hundredths.buffer);
  });
  return {recordings, transfers};
}
