// A slice's recordings as the page lists them: found by the converter, with
// their stamps and console lines, all in one message (at most 16,384
// recordings: the page takes them in a few milliseconds, where 40,000
// recordings listed a piece at a time were 160 messages to take, and 100 MB
// 1,600).
import {startStampOffset, stopStampOffset, timeStampSize} from "../src/block_layout.js";

// The listing of `slice`, the bytes at file offset `at`: recordings (see
// Converter.found()), stamps, the console lines and where each ends.
export async function listSlice(converter, slice, at) {
  const pieces = [];
  const lines = [];
  await converter.eachPiece(slice, at, converter.listPiece, (pieceAt, count) => {
    pieces.push(converter.found(pieceAt, count));
    lines.push(converter.consoleText());
  });
  const recordings = new Float64Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let filled = 0;
  for (const piece of pieces) {
    recordings.set(piece, filled);
    filled += piece.length;
  }
  const text = lines.join("");
  return {console: text, recordings, stamps: stampsOf(slice, at, recordings),
    lineEnds: lineEnds(text, recordings.length / 3)};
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

// Where each of `count` lines of `text` ends (its newline), so that the page
// finds a recording's line without splitting the text.
function lineEnds(text, count) {
  const ends = new Uint32Array(count);
  for (let i = 0, at = -1; i < count; i++) ends[i] = at = text.indexOf("\n", at + 1);
  return ends;
}
