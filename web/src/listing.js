// The recordings as the worker lists them, one slice of the file at a time.
import {blockSize, headerTextLength, startStampOffset, stopStampOffset, sampleCountOffset, timeStampSize}
  from "./block_layout.js";

// A recording as listed: the `listing` of its slice (the worker's message:
// three numbers a recording, two stamps, and the console lines,
// "header,start,stop", each ending at its lineEnds entry; the header text may
// itself hold commas, the stamps never do; stampSeconds, the stamps' dates as
// the converter reads them) and its index `i` there. All else
// is worked out when asked for (for rows in view, the caption, the legend):
// an object with its own fields and strings for each of 400,000 recordings
// took the page's thread about a second to make and collect.
export class ListedRecording {
  constructor(listing, i) {
    this.listing = listing;
    this.i = i;
  }

  // The label of its file among those open and that file's place in the
  // order opened (see recording_identity.js), as the page gave its listing.
  get file() { return this.listing.file; }
  get fileOrder() { return this.listing.fileOrder; }
  get offset() { return this.listing.recordings[3 * this.i]; }
  get statedCount() { return this.listing.recordings[3 * this.i + 1]; }
  get rowCount() { return this.listing.recordings[3 * this.i + 2]; }
  // The number of the recording's first row in logger.csv (1 is the file's
  // first line; there is no header line); the listing numbered (see
  // numberRows()). A recording without rows gives the number its next row
  // would have.
  get firstRow() {
    const {listing} = this;
    if (!listing.rowStarts) {
      // Worked out once a listing, when first asked: most listings never are.
      const count = listing.recordings.length / 3;
      listing.rowStarts = new Float64Array(count);
      for (let i = 0, rows = listing.rowsBefore; i < count; i++) {
        listing.rowStarts[i] = rows;
        rows += listing.recordings[3 * i + 2];
      }
    }
    return listing.rowStarts[this.i] + 1;
  }

  get header() { return this.#fields()[0]; }
  get startText() { return this.#fields()[1]; }
  get stopText() { return this.#fields()[2]; }

  // The stamps' seconds since 1970, null for a stamp that is no date.
  get startSeconds() { return this.#seconds(0); }
  get stopSeconds() { return this.#seconds(1); }

  #seconds(k) {
    const seconds = this.listing.stampSeconds[2 * this.i + k];
    return Number.isNaN(seconds) ? null : seconds;
  }

  // True when `block` (its bytes) is still this recording as listed: a
  // recording by the converter's test (src/recording.hpp) with the header
  // as listed (a control byte listed as "?"), the same stamps and the same
  // stated count. A file changed since it was listed fails this, so that no
  // plot is made of bytes from two files.
  heldBy(block) {
    const header = this.header;
    if (header.length !== headerTextLength || block[headerTextLength] !== 0) return false;
    for (let k = 0; k < headerTextLength; k++) {
      const byte = block[k];
      if (byte === 0 || header[k] !== (byte < 0x20 || byte === 0x7f ? "?" : String.fromCharCode(byte))) return false;
    }
    const same = (k, at) => this.#stamp(k).every((byte, j) => block[at + j] === byte);
    return same(0, startStampOffset) && same(1, stopStampOffset) && block[sampleCountOffset] === this.statedCount;
  }

  #stamp(k) {
    const at = (2 * this.i + k) * timeStampSize;
    return this.listing.stamps.subarray(at, at + timeStampSize);
  }

  #fields() {
    const {console: text, lineEnds} = this.listing;
    const line = text.slice(this.i === 0 ? 0 : lineEnds[this.i - 1] + 1, lineEnds[this.i]);
    const stopComma = line.lastIndexOf(",");
    const startComma = line.lastIndexOf(",", stopComma - 1);
    return [line.slice(0, startComma), line.slice(startComma + 1, stopComma), line.slice(stopComma + 1)];
  }
}

// Numbers the rows of a slice's listing, `rowsBefore` the rows in logger.csv
// of every recording listed before it; the rows after it.
export function numberRows(listing, rowsBefore) {
  listing.rowsBefore = rowsBefore;
  let rows = rowsBefore;
  for (let i = 2; i < listing.recordings.length; i += 3) rows += listing.recordings[i];
  return rows;
}

// True when `blocks` (an ArrayBuffer of blocks one after another, as
// readBlocks() gives them) are still `recordings` (ListedRecording), one for
// one: see heldBy().
export function blocksAsListed(blocks, recordings) {
  const bytes = new Uint8Array(blocks);
  return bytes.length === recordings.length * blockSize &&
    recordings.every((recording, k) => recording.heldBy(bytes.subarray(k * blockSize, (k + 1) * blockSize)));
}
