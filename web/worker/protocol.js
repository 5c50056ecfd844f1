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
// The messages, both ways, are those of src/messages.js.
import {loadConverter} from "./converter.js";
import {listSlice, pieceRowsBounds} from "./listing.js";
import {recordingsAt} from "./rows.js";
import {warmUpConverter} from "./warm_up.js";
import {csvSinks} from "./csv_sink.js";
import {createMaking} from "./making.js";
import {createScheduler} from "./scheduler.js";
import {toWorker, warmedMessage, listedMessage, rowsAnswer, rowsFailedMessage, failedMessage}
  from "../src/messages.js";
import {slicesOf, readSlice} from "../src/reading.js";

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
const making = createMaking({sinks, scheduler, post: (message, transfer) => postMessage(message, transfer)});

async function handle(message) {
  try {
    if (!converter) {
      converter = await loadConverter(wasmBase64);
      // Not when a file's slices already wait (no spare was ready): the
      // warm-up would only hold them up.
      if (message.type === toWorker.load && !scheduler.anyWaiting()) {
        warmUpConverter(converter);
        sinks.warmUp();
        postMessage(warmedMessage());
      }
    }
    if (message.type === toWorker.list) await list(message);
    else if (message.type === toWorker.listFile) await listFile(message);
    else if (message.type === "csv") await making.make(converter, message);
    else if (message.type === toWorker.rows) rows(message);
  } catch (error) {
    postMessage(failedMessage(message.conversion, String((error && error.message) || error)));
  }
}

// A rows request's failure is its plot's alone: the conversion goes on.
function rows(message) {
  let answer;
  try {
    const {recordings, transfers} = recordingsAt(converter, message.offsets, message.blocks);
    answer = rowsAnswer(message.conversion, message.id, recordings, transfers);
  } catch (error) {
    postMessage(rowsFailedMessage(message.conversion, message.id, String((error && error.message) || error)));
    return;
  }
  postMessage(answer.message, answer.transfer);
}

async function list(message) {
  const slice = new Uint8Array(message.bytes);
  const {console: text, recordings, stamps, stampSeconds, lineEnds} = await listSlice(converter, slice, message.at);
  const bounds = pieceRowsBounds(recordings, message.at, slice.length, converter.pieceCapacity);
  const listed = listedMessage(message.conversion, message.at + slice.length, text, recordings, stamps,
    stampSeconds, lineEnds);
  postMessage(listed.message, listed.transfer);
  // The same bytes, to make: see mayMake() in scheduler.js. A slice listed
  // ahead of its file's conversion is not made here.
  if (!making.stopped && message.keep !== false) scheduler.wait({...message, type: "csv", bounds});
}

// A chosen file listed whole, read here a slice at a time, and nothing of it
// kept (see listFileMessage): the page's thread does none of the reading.
// A file this engine will not let a worker read fails, and the page reads it.
async function listFile(message) {
  const {file, conversion} = message;
  for (const slice of slicesOf(file.size)) {
    const {at, end, last} = slice;
    const bytes = await readSlice(file, slice);
    const {console: text, recordings, stamps, stampSeconds, lineEnds} =
      await listSlice(converter, new Uint8Array(bytes), at);
    const listed = listedMessage(conversion, end, text, recordings, stamps, stampSeconds, lineEnds, last);
    postMessage(listed.message, listed.transfer);
  }
}

// A part written to disk is taken at once: the making may be waiting for it.
onmessage = (event) => {
  if (event.data.type === toWorker.written) making.written();
  else scheduler.arrive(event.data);
};
