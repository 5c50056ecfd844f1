// A slice's recordings as the page lists them: found by the converter, with
// their stamps and console lines, all in one message (at most 16,384
// recordings: the page takes them in a few milliseconds, where 40,000
// recordings listed a piece at a time were 160 messages to take, and 100 MB
// 1,600).
import {startStampOffset, stopStampOffset, timeStampSize} from "../src/block_layout.js";

// The listing of `slice`, the bytes at file offset `at`: recordings (see
// Converter.found()), stamps, their dates as the converter reads them (see
// Converter.stampSeconds()), the console lines and where each ends.
export async function listSlice(converter, slice, at) {
  const pieces = [];
  const lines = [];
  const seconds = [];
  await converter.eachPiece(slice, at, converter.listPiece, (pieceAt, count) => {
    pieces.push(converter.found(pieceAt, count));
    seconds.push(converter.stampSeconds(count));
    lines.push(converter.consoleText());
  });
  const recordings = joined(pieces);
  const stampSeconds = joined(seconds);
  const text = lines.join("");
  return {console: text, recordings, stamps: stampsOf(slice, at, recordings), stampSeconds,
    lineEnds: lineEnds(text, recordings.length / 3)};
}

// The Float64Arrays `parts` end to end, in one.
function joined(parts) {
  const out = new Float64Array(parts.reduce((sum, part) => sum + part.length, 0));
  let filled = 0;
  for (const part of parts) {
    out.set(part, filled);
    filled += part.length;
  }
  return out;
}

// The start and stop stamps of the recordings `entries` in a slice at file
// offset `at`: two stamps' bytes a recording, so that the page lists their
// dates.
function stampsOf(slice, at, entries) {
  const stamps = new Uint8Array((entries.length / 3) * 2 * timeStampSize);
  for (let i = 0; i < entries.length / 3; i++) {
    const block = entries[3 * i] - at;
    stamps.set(slice.subarray(block + startStampOffset, block + startStampOffset + timeStampSize),
      2 * timeStampSize * i);
    stamps.set(slice.subarray(block + stopStampOffset, block + stopStampOffset + timeStampSize),
      (2 * i + 1) * timeStampSize);
  }
  return stamps;
}

// The most bytes a row of logger.csv can be: a stamp's 17 characters, a
// comma, an elapsed time of at most 10 (hours, minutes and seconds decoded
// at face value bound a duration to -517,664 .. 604,066 s, and every elapsed
// time lies between 0 and it: "-517663.99"), a comma, a sample of at most 4
// ("-128") and CR LF.
export const rowMostBytes = 35;

// The most bytes of rows each piece of `pieceBytes` of a slice of
// `sliceBytes` at file offset `at` can make, from its recordings' rows (see
// Converter.found()): logger.csv makes room for them before the piece is
// converted.
export function pieceRowsBounds(recordings, at, sliceBytes, pieceBytes) {
  const bounds = new Float64Array(Math.ceil(sliceBytes / pieceBytes));
  for (let i = 0; i < recordings.length; i += 3) {
    bounds[Math.floor((recordings[i] - at) / pieceBytes)] += recordings[i + 2] * rowMostBytes;
  }
  return bounds;
}

// Where each of `count` lines of `text` ends (its newline), so that the page
// finds a recording's line without splitting the text.
function lineEnds(text, count) {
  const ends = new Uint32Array(count);
  for (let i = 0, at = -1; i < count; i++) ends[i] = at = text.indexOf("\n", at + 1);
  return ends;
}
