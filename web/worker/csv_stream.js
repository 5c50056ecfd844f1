// logger.csv as Chromium stores it fastest: parts read by ReadableStreams
// into Blobs (Response.blob(); 0.8 s for 256 MB, on disk past a few MB,
// where a Blob of each part took 1.5 s). The browser stores one stream at a
// time through hand-offs between its threads and processes (the processors
// stay about half idle), so two at once store a large CSV in about two
// thirds of one's time (docs/performance.md).
//
// A part handed to a stream is the stream's alone: nothing tells the worker
// when the browser has done with a part, so each part is filled in a buffer
// of its own, and the streams are byte streams, whose enqueue() transfers
// the part's buffer, leaving the worker's detached (a write to it throws).
// Parts filled again in a few buffers counted on the browser having copied a
// part once it asked for later ones, which Node's Response.blob(), for one,
// does not do: it keeps every part until the end. Fresh memory is slow to
// take into use on a virtual machine (12 us a 4 KiB page), and costs
// Chromium about 1.1 s more to "done" for 253 MB of CSV (docs/performance.md).
import {PartFilling, Waker} from "./csv_fill.js";

// A CsvSink (see csv_sink.js): logger.csv in parts of `partBytes`, every
// part but the last full, part k going to stream k % `streams`; the Blob is
// made at the end of the streams' Blobs' slices in the parts' order. Parts
// are filled in `buffers` (made and touched ahead: first use of memory is
// slow), one each, then in fresh ones. A part is made only when its stream
// has asked for all before it or it is among its stream's first
// `partsAhead` (see csvStream()). consume(stream) resolves to a stream's
// Blob: new Response(stream).blob().
export function streamedCsv({buffers, partBytes, partsAhead, streams: streamCount, consume}) {
  const unused = [...buffers];
  const waker = new Waker();
  let failure = null;  // see csvStream()
  const fail = (error) => {
    failure ??= error;
    waker.wake();
  };
  const streams = Array.from({length: streamCount}, () => csvStream(consume, partsAhead, fail, waker));
  let current = 0;  // the number of the part being filled
  const streamOf = (k) => streams[k % streamCount];
  const numberIn = (k) => Math.floor(k / streamCount);  // part k's number in its stream
  const mayFill = (k) => streamOf(k).mayFill(numberIn(k));
  const filling = new PartFilling(() => unused.pop() ?? new Uint8Array(partBytes), (bytes) => {
    streamOf(current).give(bytes);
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
    // Resolves once the part after the one being filled may be filled (a
    // piece's rows have always fitted in one part, so the next piece's fit
    // in those two), or rejects with the browser's failure. Messages are
    // taken meanwhile: takeWaiting() handles those waiting and resolves to
    // whether there were any.
    async room(takeWaiting) {
      for (;;) {
        checked();
        if (mayFill(current + 1)) return;
        // Looked at again after takeWaiting()'s turn, in which a stream may
        // have asked.
        if (!await takeWaiting() && !mayFill(current + 1)) await waker.woken();
      }
    },
    async done() {
      filling.flush();
      while (streams.some((stream) => stream.waiting())) {
        checked();
        await waker.woken();
      }
      checked();
      const blobs = await Promise.all(streams.map((stream) => stream.close()));
      const parts = [];
      for (let k = 0; k < current; k++) {
        const from = numberIn(k) * partBytes;
        parts.push(blobs[k % streamCount].slice(from, from + partBytes));
      }
      return new Blob(parts);
    },
    stop() {
      for (const stream of streams) stream.stop();
    },
    wake() { waker.wake(); },
  };
}

// One of streamedCsv()'s streams: give(part) gives it the next part,
// mayFill(j) whether its part j may be filled yet, waiting() whether parts
// given wait to be taken, close() resolves to its Blob and stop() gives it
// up. A part is handed to the stream only when the stream asks for one
// (pull: a high-water mark of 0 asks only when its reader waits for data).
// When the browser gives up storing (its disk full, say), fail(error) is
// called, the stream takes nothing more, and streamedCsv()'s waits end in
// that error instead of waiting for ever.
function csvStream(consume, partsAhead, fail, waker) {
  let controller = null;
  let asked = 0;    // parts the stream has asked for
  let given = 0;    // parts handed to it
  const made = [];  // parts given and not yet handed, in order
  // Set once the browser has given up the stream or the page has: nothing
  // more goes to it, so that the failure reported is the browser's own and
  // not the stream refusing a part asked for before it was given up.
  let ended = false;
  const end = (error) => {
    ended = true;
    fail(error);
  };
  const stream = new ReadableStream({
    type: "bytes",
    start(c) { controller = c; },
    pull() {
      asked += 1;
      hand();
      waker.wake();
    },
    cancel(reason) { end(reason ?? new Error("logger.csv could not be stored")); },
  }, {highWaterMark: 0});
  const blob = consume(stream);
  blob.catch(end);
  function hand() {
    for (; !ended && given < asked && made.length > 0; given++) controller.enqueue(made.shift());
  }
  return {
    give(part) {
      made.push(part);
      hand();
    },
    // Part j may be filled once the stream has asked for j parts, the first
    // partsAhead at once: past those, the worker holds no more than a part
    // or two the browser has not asked for.
    mayFill: (j) => j < partsAhead || asked >= j,
    waiting: () => made.length > 0,
    close() {
      if (!ended) controller.close();
      return blob;
    },
    stop() {
      if (!ended) controller.error(new Error("logger.csv was given up"));
      ended = true;
    },
  };
}
