// The recordings as the worker lists them, one slice of the file at a time.
import {stampSeconds} from "./stamps.js";
import {timeStampSize} from "./block_layout.js";

// A recording as listed: the `listing` of its slice (the worker's message:
// three numbers a recording, two stamps, and the console lines,
// "header,start,stop", each ending at its lineEnds entry; the header text may
// itself hold commas, the stamps never do) and its index `i` there. All else
// is worked out when asked for (for rows in view, the caption, the legend):
// an object with its own fields and strings for each of 400,000 recordings
// took the page's thread about a second to make and collect. The stamps'
// seconds are kept once worked out.
export class ListedRecording {
  constructor(listing, i) {
    this.listing = listing;
    this.i = i;
    this.start = undefined;
    this.stop = undefined;
  }

  get offset() { return this.listing.recordings[3 * this.i]; }
  get statedCount() { return this.listing.recordings[3 * this.i + 1]; }
  get rowCount() { return this.listing.recordings[3 * this.i + 2]; }
  get header() { return this.#fields()[0]; }
  get startText() { return this.#fields()[1]; }
  get stopText() { return this.#fields()[2]; }

  get startSeconds() {
    if (this.start === undefined) this.start = stampSeconds(this.#stamp(0));
    return this.start;
  }

  get stopSeconds() {
    if (this.stop === undefined) this.stop = stampSeconds(this.#stamp(1));
    return this.stop;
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
