// logger.csv in the making, each engine its fastest way (measured on 256
// MB): Chromium stores streams of parts (csv_stream.js), the others copy a
// Blob of each part (csv_blob.js). userAgentData is known to Chromium's
// engine alone.
//
// A CsvSink: add(rows) copies a piece's rows in at once (the converter's
// buffer is used again for the next piece); room(bytes, takeWaiting),
// awaited before each piece, resolves once `bytes` of rows (the most the
// piece's rows can be) may be added, calling takeWaiting() for the other
// messages while it waits; done() resolves to the whole CSV as a Blob (and
// each of add(), room() and done() fails with the browser's error once it
// gave up storing);
// stop() gives it up unfinished; wake() tells a wait of room() that a
// message came.
import {streamedCsv} from "./csv_stream.js";
import {blobbedCsv} from "./csv_blob.js";
import {postedCsv} from "./csv_posted.js";

export const csvStreamPartBytes = 1024 * 1024;
// Batches of 16 parts (16 MiB), in 3 sets of buffers: two batches stored
// while the third is filled. Batches of 8 MiB, or of 2 MiB parts, were
// slower to "done" and left more in the browser's memory
// (docs/performance.md).
export const csvStreamBatchParts = 16;
export const csvStreamBatchSets = 3;
export const csvBlobPartBytes = 16 * 1024 * 1024;
// logger.csv going to disk: parts of 1 MiB, at most 8 posted to the page and
// not yet written (what a piece's rows may fill fits in 3).
export const csvDiskPartBytes = 1024 * 1024;
export const csvDiskMostUnwritten = 8;

// The sinks of one worker's logger.csv: `streamed` picks Chromium's way;
// consume(stream) resolves to a stream's Blob.
export function csvSinks({streamed, consume = (stream) => new Response(stream).blob()}) {
  let warm = null;  // buffers made and touched ahead: see warmUp()
  return {
    // Makes and touches the buffers the first parts are filled in, while the
    // worker waits for its file: first use of memory is what costs most.
    warmUp() {
      warm = streamed ?
        Array.from({length: csvStreamBatchSets * csvStreamBatchParts}, () => new Uint8Array(csvStreamPartBytes)) :
        [new Uint8Array(csvBlobPartBytes)];
      for (const buffer of warm) buffer.fill(1);
    },
    // A CsvSink, given the buffers warmUp() made: held by it alone, so that
    // they go with it. With `send` (see postedCsv()), logger.csv goes to
    // disk a part at a time instead, and the buffers made ahead are let go.
    start(send = null) {
      if (send) {
        warm = null;
        return postedCsv({partBytes: csvDiskPartBytes, mostUnwritten: csvDiskMostUnwritten, send});
      }
      const buffers = warm ?? [];
      warm = null;
      return streamed ?
        streamedCsv({buffers, partBytes: csvStreamPartBytes, batchParts: csvStreamBatchParts,
          batchSets: csvStreamBatchSets, consume}) :
        blobbedCsv(buffers[0] ?? new Uint8Array(csvBlobPartBytes));
    },
  };
}
