// A file's slices made into logger.csv, a piece at a time, once listed.
// Between pieces the worker takes the messages that came meanwhile and
// answers rows requests and lists slices at once, and it does so too while
// it waits for the browser to take the rows already made (not in done(),
// which waits only for the last few parts). A worker makes one file's
// logger.csv.

import {doneMessage, madeMessage, partMessage} from "../src/messages.js";

// sinks: see csvSinks(); scheduler: see createScheduler(); post(message,
// transfer) sends a message to the page.
export function createMaking({sinks, scheduler, post}) {
  let csv = null;  // the CsvSink of the logger.csv being made
  // After a failure logger.csv cannot be completed: what was stored of it is
  // given up and the slices still to make are dropped (the page has reported
  // the failure and takes no more of them), as are those of slices listed
  // after, while the list and plots go on working.
  let stopped = false;

  function stop() {
    stopped = true;
    csv?.stop();
    csv = null;
    scheduler.dropMaking();
  }

  return {
    // Whether the slices listed from now on are to be made.
    get stopped() { return stopped; },

    // A slice's rows into logger.csv: message is the slice's "list"
    // message, its bytes kept since, with `bounds`, the most bytes of rows
    // each of its pieces can make (see pieceRowsBounds()).
    async make(converter, message) {
      // The first slice says where logger.csv goes: to disk through the
      // page, a part at a time, or into a Blob.
      csv ??= sinks.start(message.disk ? (bytes) => {
        const part = partMessage(message.conversion, bytes.buffer);
        post(part.message, part.transfer);
      } : null);
      const slice = new Uint8Array(message.bytes);
      const bound = (pieceAt) => message.bounds[(pieceAt - message.at) / converter.pieceCapacity];
      let blob = null;
      try {
        await converter.eachPiece(slice, message.at, converter.convertPiece, async (pieceAt) => {
          const rows = converter.rows();
          // More than logger.csv made room for would be written over parts
          // the browser may still be storing.
          if (rows.length > bound(pieceAt)) {
            throw new Error(`the rows at byte ${pieceAt} are longer than their recordings allow`);
          }
          csv.add(rows);
          await scheduler.answerWaiting();
        }, (pieceAt) => csv.room(bound(pieceAt), scheduler.takeWaiting));
        if (message.last) blob = await csv.done();
      } catch (error) {
        stop();
        throw error;
      }
      if (message.last) {
        csv = null;
        post(doneMessage(message.conversion, blob && new Blob([blob], {type: "text/csv"})));
      } else {
        post(madeMessage(message.conversion, message.at + slice.length));
      }
    },

    // Tells a making waiting for the browser that a message came.
    wake() { csv?.wake(); },

    // The page wrote a part of logger.csv going to disk.
    written() { csv?.written?.(); },
  };
}
