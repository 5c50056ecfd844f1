// What a worker would otherwise do on its file's first slice, done while it
// waits for the file (the page starts its worker ahead, as a spare): the
// engine makes the converter's code fast only once it has run a while, and
// first use of memory is slow, the converter's buffers and logger.csv's
// alike (see docs/performance.md).
import {blockSize, samplesOffset, sampleCountOffset, startStampOffset, stopStampOffset} from "../src/block_layout.js";
import {recordingsAt} from "./rows.js";

// A made-up piece of full recordings is listed, made into rows and plotted
// once. Nothing of it is kept: each step overwrites what the converter left.
export function warmUpConverter(converter) {
  const piece = madeUpPiece(converter.pieceCapacity);
  for (const step of [converter.listPiece, converter.convertPiece]) {
    converter.setInput(piece);
    step(piece.length);
    converter.consoleText();
  }
  recordingsAt(converter, [0], piece.slice(0, blockSize).buffer);
}

// `bytes` of blocks, each a recording of a full block of samples, one a
// second, starting on one of the first 50 minutes of an hour.
function madeUpPiece(bytes) {
  const piece = new Uint8Array(bytes);
  const header = Array.from("Logger warmup", (c) => c.charCodeAt(0));
  const samples = blockSize - samplesOffset;
  const bcd = (n) => Math.floor(n / 10) * 16 + (n % 10);
  for (let at = 0; at + blockSize <= bytes; at += blockSize) {
    const minute = (at / blockSize) % 50;
    piece.set(header, at);
    // seconds, minutes, hours, day, (not used), month, year, each BCD
    piece.set([0x00, bcd(minute), 0x10, 0x13, 0, 0x12, 0x26], at + startStampOffset);
    piece.set([bcd((samples - 1) % 60), bcd(minute + Math.floor((samples - 1) / 60)), 0x10, 0x13, 0, 0x12, 0x26],
      at + stopStampOffset);
    piece[at + sampleCountOffset] = samples;
    for (let i = 0; i < samples; i++) piece[at + samplesOffset + i] = (i * 7 + at / blockSize) & 0xff;
  }
  return piece;
}
