// logger.csv as Blobs of its parts, each copied from one buffer used again
// and again (a Blob copies its bytes when made), and a Blob of them at the
// end: the fastest way outside Chromium (Firefox: 0.77 s for 256 MB, where
// a stream took 1.59 s).
import {PartFilling} from "./csv_fill.js";

// A CsvSink (see csv_sink.js) collecting its parts in `buffer`.
export function blobbedCsv(buffer) {
  const blobs = [];
  const filling = new PartFilling(() => buffer, (bytes) => blobs.push(new Blob([bytes])));
  return {
    add(rows) { filling.add(rows); },
    async room() {},
    async done() {
      filling.flush();
      return new Blob(blobs);
    },
    stop() { blobs.length = 0; },
    wake() {},
  };
}
