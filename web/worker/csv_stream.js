// logger.csv as Chromium stores it fastest: parts read by ReadableStreams
// into Blobs (Response.blob(); 0.8 s for 256 MB, on disk past a few MB,
// where a Blob of each part took 1.5 s). The browser stores one stream at a
// time through hand-offs between its threads and processes (the processors
// stay about half idle), so several at once store a large CSV in about two
// thirds of one's time (docs/performance.md).
//
// Who owns a part's buffer: nothing tells the worker when the browser has
// done with a part it read, only that it has done with a whole stream (its
// Blob is made). So logger.csv goes in batches of a few parts, each batch a
// stream of its own, and a batch's buffers are filled again only once its
// Blob has resolved: never while the browser may still read them, whatever
// the engine does with a chunk (Node's Response.blob(), for one, keeps every
// chunk until the end). The buffers are used again, not fresh ones: first use
// of memory is slow on a virtual machine (12 us a 4 KiB page), and fresh
// parts cost Chromium 1.1 s more to "done" for 253 MB of CSV.
import {PartFilling, Waker} from "./csv_fill.js";

// A CsvSink (see csv_sink.js): logger.csv in parts of `partBytes`, every
// part but the last full, in batches of `batchParts` parts; batch b is a
// stream of its own, read by consume(stream) (which resolves to its Blob:
// new Response(stream).blob()), and its parts are filled in the buffers of
// set b % `batchSets`, which batch b - batchSets must have given back (its
// Blob resolved; at least 2 sets, or the part after a batch's last could
// never be filled). `buffers` were made and touched ahead (first use of memory
// is slow); the sets take them first, then make their own. The Blob made at
// the end is the batches' Blobs in order.
export function streamedCsv({buffers, partBytes, batchParts, batchSets, consume}) {
  const unused = [...buffers];
  const sets = Array.from({length: batchSets}, () => []);
  const waker = new Waker();
  let failure = null;
  const fail = (error) => {
    failure ??= error;
    waker.wake();
  };
  const batches = [];   // each batch's stream: see batchStream()
  let current = 0;      // the number of the part being filled
  const batchOf = (k) => Math.floor(k / batchParts);
  // Part k's buffer is free once the batch that last used its set is stored.
  const mayFill = (k) => batchOf(k) < batchSets || batches[batchOf(k) - batchSets]?.stored === true;
  const newPart = () => {
    const set = sets[batchOf(current) % batchSets];
    const j = current % batchParts;
    set[j] ??= unused.pop() ?? new Uint8Array(partBytes);
    return set[j];
  };
  const filling = new PartFilling(newPart, (bytes) => {
    if (current % batchParts === 0) batches.push(batchStream(consume, fail, waker));
    const batch = batches.at(-1);
    batch.give(bytes);
    if (current % batchParts === batchParts - 1) batch.close();
    current += 1;
  });
  const checked = () => {
    if (failure) throw failure;
  };
  return {
    add(rows) {
      checked();
      filling.add(rows);
    },
    // Resolves once every part that `bytes` more bytes of rows can fill may
    // be filled (its set's earlier batch is stored), or rejects with the
    // browser's failure; called before a piece is added, with the most its
    // rows can be. A piece may run over several parts: 256 full recordings
    // are 1.4-1.9 MiB of rows. Messages are taken meanwhile: takeWaiting()
    // handles those waiting and resolves to whether there were any.
    async room(bytes, takeWaiting) {
      if (!(bytes >= 0)) throw new Error(`no bound for a piece's rows: ${bytes}`);
      const last = current + Math.max(Math.ceil((filling.used + bytes) / partBytes) - 1, 0);
      // A part whose set's earlier batch is the one being filled, or after
      // it, could never be filled: that batch is stored only once full.
      if (batchOf(last) - batchSets >= batchOf(current)) {
        throw new Error(`a piece of ${bytes} bytes of rows is more than logger.csv's parts can take at once`);
      }
      const mayFillAll = () => {
        for (let k = current; k <= last; k++) if (!mayFill(k)) return false;
        return true;
      };
      for (;;) {
        checked();
        if (mayFillAll()) return;
        // Looked at again after takeWaiting()'s turn, in which a batch may
        // have been stored.
        if (!await takeWaiting() && !mayFillAll()) await waker.woken();
      }
    },
    async done() {
      checked();
      filling.flush();
      batches.at(-1)?.close();
      while (batches.some((batch) => !batch.stored)) {
        checked();
        await waker.woken();
      }
      checked();
      return new Blob(batches.map((batch) => batch.blob));
    },
    stop() {
      for (const batch of batches) batch.stop();
    },
    wake() { waker.wake(); },
  };
}

// One batch's stream: give(part) enqueues a part, close() ends it; `stored`
// and `blob` are set once its Blob has resolved (the browser has done with
// its parts), and stop() gives it up. When the browser gives up storing (its
// disk full, say), fail(error) is called and the stream takes nothing more.
function batchStream(consume, fail, waker) {
  let controller = null;
  // Set once the stream is closed or given up: nothing more goes to it, so
  // that the failure reported is the browser's own and not the stream
  // refusing a part.
  let ended = false;
  const batch = {
    stored: false,
    blob: null,
    give(part) {
      if (!ended) controller.enqueue(part);
    },
    close() {
      if (!ended) controller.close();
      ended = true;
    },
    stop() {
      if (!ended) controller.error(new Error("logger.csv was given up"));
      ended = true;
    },
  };
  const stream = new ReadableStream({
    start(c) { controller = c; },
    cancel(reason) {
      ended = true;
      fail(reason ?? new Error("logger.csv could not be stored"));
    },
  });
  consume(stream).then((blob) => {
    batch.blob = blob;
    batch.stored = true;
    waker.wake();
  }, (error) => {
    ended = true;
    fail(error);
  });
  return batch;
}
