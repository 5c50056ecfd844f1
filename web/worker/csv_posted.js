// logger.csv written to a file on disk as it is made (a file the user chose
// in the browser's save picker): each part is posted to the page, which
// writes it, and answers once it is written. At most `mostUnwritten` parts
// are posted and not yet written, so the worker never runs more than that
// far ahead of the disk, and no part of logger.csv is kept once written:
// memory stays bounded whatever the file's size.
import {PartFilling, Waker} from "./csv_fill.js";

// A CsvSink (see csv_sink.js) giving parts of `partBytes` (every one but the
// last full) to send(bytes), a copy of the part it may take over; written()
// is called for each part the page wrote. A part the page could not write
// ends the conversion there (the page converts the file again to a Blob), so
// none is told here. done() resolves to null: logger.csv is on disk, not in
// a Blob.
export function postedCsv({partBytes, mostUnwritten, send}) {
  const waker = new Waker();
  const buffer = new Uint8Array(partBytes);
  let unwritten = 0;
  const filling = new PartFilling(() => buffer, (bytes) => {
    unwritten += 1;
    send(bytes.slice());
  });
  return {
    add(rows) {
      filling.add(rows);
    },
    // Resolves once `bytes` more of rows keep the parts posted and not yet
    // written within mostUnwritten; messages are taken meanwhile (see
    // csv_stream.js).
    async room(bytes, takeWaiting) {
      if (!(bytes >= 0)) throw new Error(`no bound for a piece's rows: ${bytes}`);
      const parts = Math.ceil((filling.used + bytes) / partBytes);
      const fits = () => unwritten + parts <= Math.max(mostUnwritten, parts);
      for (;;) {
        if (fits()) return;
        if (!await takeWaiting() && !fits()) await waker.woken();
      }
    },
    async done() {
      filling.flush();
      while (unwritten > 0) await waker.woken();
      return null;
    },
    stop() { unwritten = 0; },
    wake() { waker.wake(); },
    written() {
      unwritten = Math.max(unwritten - 1, 0);
      waker.wake();
    },
  };
}
