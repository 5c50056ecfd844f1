// The page's converter, run in a Web Worker so that the page never waits for
// it: the program's own units compiled to WebAssembly (in base64, written in
// when the page is put together) turn logger.bin into logger.csv one piece
// at a time. The page reads the file (a worker may not read a chosen file in
// every engine: WebKit refuses) and hands its bytes over in slices, once:
// the worker lists each slice's recordings at once and keeps the slice to
// make its rows into logger.csv after. It starts a fresh worker for every
// file and ends the last one's, and every message carries the number the
// page gave the file, so that nothing of one file can be taken for
// another's. This module is the worker's script: it wires the others to the
// worker's messages.
//
// Messages in:  {type: "load"}                           load the converter and warm
//                   it up, ahead of the file
//               {type: "list", conversion, at, bytes, last}  list a slice's
//                   recordings, then make its rows into logger.csv (the last
//                   slice completes it)
//               {type: "rows", conversion, id, offsets, blocks}  the rows of the
//                   recordings whose blocks start at `offsets` (ascending);
//                   `blocks` holds their 256 bytes each, in that order
//               bytes and blocks are ArrayBuffers, given over (transferred).
// Messages out: {type: "listed", conversion, done, console, recordings, stamps, lineEnds}
//                   a slice's console lines and recordings: a Float64Array of
//                   offset, stated count and rows for each (doubles, so that
//                   an offset past 4 GiB holds); stamps: a
//                   Uint8Array of each one's start and stop stamp (7 bytes
//                   each, as stored); lineEnds: a Uint32Array of where each
//                   one's console line ends in `console`
//               {type: "made", conversion, done}        a slice's rows are in logger.csv
//                   (all but the last; "done" follows that)
//               {type: "done", conversion, csv}         csv: a Blob, logger.csv
//               {type: "rows", conversion, id, recordings}  one entry per offset:
//                   {offset, elapsed, samples, rows, interval, duration, start, stop}
//                   elapsed: the doubles the rows are written from; samples:
//                   the signed values; rows: the rows' text as in logger.csv;
//                   interval, duration: the recording's sample interval and
//                   duration in seconds (the interval 0 for no samples); start,
//                   stop: the stamps' seven bytes
//                   A rows request overtaken by a newer one before it starts
//                   is dropped unanswered.
//               {type: "error", conversion, message}
//               {type: "warmed"}   warmed up ahead of the file (see warm_up.js)
import {loadConverter} from "./converter.js";
import {listSlice, pieceRowsBounds} from "./listing.js";
import {recordingsAt} from "./rows.js";
import {warmUpConverter} from "./warm_up.js";
import {csvSinks} from "./csv_sink.js";
import {createMaking} from "./making.js";
import {createScheduler} from "./scheduler.js";

const wasmBase64 = "@WASM_BASE64@";

let converter = null;  // see converter.js

// Lets the messages that arrived be taken (onmessage runs for them) before
// it resolves: a message of its own, queued behind them.
const turn = new MessageChannel();
const resumes = [];
turn.port1.onmessage = () => resumes.shift()();
function letMessagesIn() {
  return new Promise((resolve) => {
    resumes.push(resolve);
    turn.port2.postMessage(null);
  });
}

const sinks = csvSinks({streamed: "userAgentData" in navigator});
const scheduler = createScheduler({handle, letMessagesIn, wake: () => making.wake()});
const making = createMaking({sinks, scheduler, post: (message) => postMessage(message)});

async function handle(message) {
  try {
    if (!converter) {
      converter = await loadConverter(wasmBase64);
      // Not when a file's slices already wait (no spare was ready): the
      // warm-up would only hold them up.
      if (message.type === "load" && !scheduler.anyWaiting()) {
        warmUpConverter(converter);
        sinks.warmUp();
        postMessage({type: "warmed"});
      }
    }
    if (message.type === "list") await list(message);
    else if (message.type === "csv") await making.make(converter, message);
    else if (message.type === "rows") {
      const {recordings, transfers} = recordingsAt(converter, message.offsets, message.blocks);
      postMessage({type: "rows", conversion: message.conversion, id: message.id, recordings}, transfers);
    }
  } catch (error) {
    postMessage({type: "error", conversion: message.conversion, message: String((error && error.message) || error)});
  }
}

async function list(message) {
  const slice = new Uint8Array(message.bytes);
  const {console: text, recordings, stamps, lineEnds} = await listSlice(converter, slice, message.at);
  const bounds = pieceRowsBounds(recordings, message.at, slice.length, converter.pieceCapacity);
  postMessage({type: "listed", conversion: message.conversion, done: message.at + slice.length, console: text,
    recordings, stamps, lineEnds}, [recordings.buffer, stamps.buffer, lineEnds.buffer]);
  // The same bytes, to make: see mayMake() in scheduler.js.
  if (!making.stopped) scheduler.wait({...message, type: "csv", bounds});
}

onmessage = (event) => scheduler.arrive(event.data);
