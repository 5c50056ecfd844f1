"use strict";
// The page's converter, run in a Web Worker so that the page never waits for
// it: the program's own units compiled to WebAssembly (below, in base64) turn
// logger.bin into logger.csv one piece at a time. The page reads the file
// (a worker may not read a chosen file in every engine: WebKit refuses) and
// hands its bytes over in slices, twice: first to list the recordings, then
// to make logger.csv. It starts a fresh worker for every file and ends the
// last one's, and every message carries the number the page gave the file, so
// that nothing of one file can be taken for another's.
//
// Messages in:  {type: "load"}                           load the converter, ahead
//               {type: "list", conversion, at, bytes}    list a slice's recordings
//               {type: "csv", conversion, at, bytes, last}  a slice's rows into
//                   logger.csv; the last slice completes it
//               {type: "rows", conversion, id, offsets, blocks}  the rows of the
//                   recordings whose blocks start at `offsets` (ascending);
//                   `blocks` holds their 256 bytes each, in that order
//               bytes and blocks are ArrayBuffers, given over (transferred).
// Messages out: {type: "listed", conversion, done, console, recordings, stamps, sliceEnd}
//                   a piece's console lines and recordings: a Uint32Array of
//                   offset, stated count and rows for each; stamps: a
//                   Uint8Array of each one's start and stop stamp (7 bytes
//                   each, as stored); sliceEnd on the
//                   last piece of a slice (small messages: the page takes
//                   each without a long pause)
//               {type: "made", conversion, done}        a slice's rows are in logger.csv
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

const wasmBase64 = "@WASM_BASE64@";
const blockSize = 256;
const startStampOffset = 17;
const stopStampOffset = 24;
const stampSize = 7;
const samplesOffset = 32;
// logger.csv leaves for its stream in parts of 2 MiB, each a fresh buffer the
// stream may keep: parts of 16 MiB measured no faster, and the smaller ones
// leave less to collect at a time.
const csvPartBytes = 2 * 1024 * 1024;

let converter = null;  // the module's exports
let csv = null;        // the logger.csv being made: see startCsv()

async function loadConverter() {
  const binary = atob(wasmBase64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  const module = await WebAssembly.compile(bytes);
  // The C library links in a few system calls that conversion never makes.
  const imports = {};
  for (const {module: from, name} of WebAssembly.Module.imports(module)) {
    imports[from] ??= {};
    imports[from][name] = () => { throw new Error(`${from}.${name} is not available in the page`); };
  }
  const instance = await WebAssembly.instantiate(module, imports);
  instance.exports._initialize?.();
  return instance.exports;
}

function view(pointer, length) {
  return new Uint8Array(converter.memory.buffer, pointer, length);
}

// Bytes as Latin-1 text: each byte the character of the same number.
function latin1(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += 8192) {
    text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
  }
  return text;
}

// Runs `step(bytes)` (the module's list_piece or convert_piece) on each piece
// of a slice at file offset `at`, calling `each(pieceAt, found)` after each
// and waiting for what it returns.
async function eachPiece(slice, at, step, each) {
  const pieceBytes = converter.piece_input_capacity();
  for (let from = 0; from < slice.length; from += pieceBytes) {
    const bytes = slice.subarray(from, from + pieceBytes);
    view(converter.piece_input(), bytes.length).set(bytes);
    await each(at + from, step(bytes.length));
  }
}

// The recordings the last step found: offset in the file, stated count and
// rows of each, three numbers a recording. Offsets fit: a file of 4 GiB is
// past what a browser reads whole anyway.
function found(pieceAt, count) {
  const entries = new Uint32Array(converter.memory.buffer, converter.piece_recordings(), count * 3).slice();
  for (let i = 0; i < entries.length; i += 3) entries[i] = pieceAt + entries[i] * blockSize;
  return entries;
}

// The start and stop stamps of the recordings `entries` (see found()) in a
// slice at file offset `at`: two stamps' bytes a recording, so that the page
// lists their dates.
function stampsOf(slice, at, entries) {
  const stamps = new Uint8Array((entries.length / 3) * 2 * stampSize);
  for (let i = 0; i < entries.length / 3; i++) {
    const block = entries[3 * i] - at;
    stamps.set(slice.subarray(block + startStampOffset, block + startStampOffset + stampSize), 2 * stampSize * i);
    stamps.set(slice.subarray(block + stopStampOffset, block + stopStampOffset + stampSize), (2 * i + 1) * stampSize);
  }
  return stamps;
}

async function list(message) {
  const slice = new Uint8Array(message.bytes);
  const pieceBytes = converter.piece_input_capacity();
  await eachPiece(slice, message.at, converter.list_piece, (pieceAt, count) => {
    const recordings = found(pieceAt, count);
    const stamps = stampsOf(slice, message.at, recordings);
    const end = Math.min(pieceAt + pieceBytes, message.at + slice.length);
    postMessage({type: "listed", conversion: message.conversion, done: end,
      console: latin1(view(converter.piece_console(), converter.piece_console_size())), recordings, stamps,
      sliceEnd: end === message.at + slice.length}, [recordings.buffer, stamps.buffer]);
  });
  if (slice.length === 0) {  // an empty file: its one slice is answered all the same
    postMessage({type: "listed", conversion: message.conversion, done: message.at, console: "",
      recordings: new Uint32Array(0), stamps: new Uint8Array(0), sliceEnd: true});
  }
}

// logger.csv as a stream the browser makes a Blob of as it comes (and may
// keep on disk), rather than parts held here: `part` collects rows until it
// is full, then goes to the stream, and a fresh one is begun (the stream
// keeps what it is given). After each slice the worker waits while the
// stream holds two parts not yet taken.
function startCsv() {
  let controller = null;
  let pulled = [];
  const stream = new ReadableStream({
    start(c) { controller = c; },
    pull() {
      for (const resolve of pulled) resolve();
      pulled = [];
    },
  }, new CountQueuingStrategy({highWaterMark: 16}));
  return {
    blob: new Response(stream).blob(),
    part: new Uint8Array(csvPartBytes),
    used: 0,
    push() {
      if (this.used === 0) return;
      controller.enqueue(this.part.subarray(0, this.used));
      this.part = new Uint8Array(csvPartBytes);
      this.used = 0;
    },
    async drain() {
      while (controller.desiredSize <= 0) await new Promise((resolve) => pulled.push(resolve));
    },
    close() { controller.close(); },
  };
}

// A slice's rows into logger.csv, a piece at a time. Between pieces the
// worker takes the messages that came meanwhile and answers a rows request
// at once: a slice takes about half a second to make, and a plot asked for
// meanwhile would wait for all of it.
async function make(message) {
  csv ??= startCsv();
  const slice = new Uint8Array(message.bytes);
  await eachPiece(slice, message.at, converter.convert_piece, () => {
    const rows = view(converter.piece_csv(), converter.piece_csv_size());
    if (csv.used + rows.length > csv.part.length) csv.push();
    csv.part.set(rows, csv.used);
    csv.used += rows.length;
    return answerRows();
  });
  if (message.last) {
    csv.push();
    csv.close();
    const blob = await csv.blob;
    csv = null;
    postMessage({type: "done", conversion: message.conversion, csv: new Blob([blob], {type: "text/csv"})});
  } else {
    await csv.drain();
    postMessage({type: "made", conversion: message.conversion, done: message.at + slice.length});
  }
}

// The recordings whose blocks the page read, each converted by the program's
// units.
function recordingsAt(offsets, blocks) {
  const bytes = new Uint8Array(blocks);
  const recordings = [];
  const transfers = [];
  offsets.forEach((offset, k) => {
    const block = bytes.subarray(k * blockSize, (k + 1) * blockSize);
    view(converter.piece_input(), blockSize).set(block);
    const count = converter.convert_recording();
    const elapsed = new Float64Array(converter.memory.buffer, converter.recording_elapsed(), count).slice();
    const samples = new Int8Array(block.buffer, block.byteOffset + samplesOffset, count).slice();
    recordings.push({
      offset,
      elapsed,
      samples,
      rows: latin1(view(converter.piece_csv(), converter.piece_csv_size())),
      interval: converter.recording_interval(),
      duration: converter.recording_duration(),
      start: Array.from(block.subarray(startStampOffset, startStampOffset + stampSize)),
      stop: Array.from(block.subarray(stopStampOffset, stopStampOffset + stampSize)),
    });
    transfers.push(elapsed.buffer, samples.buffer);
  });
  return {recordings, transfers};
}

async function handle(message) {
  try {
    converter ??= await loadConverter();
    if (message.type === "list") await list(message);
    else if (message.type === "csv") await make(message);
    else if (message.type === "rows" && message.id === newestRows) {
      const {recordings, transfers} = recordingsAt(message.offsets, message.blocks);
      postMessage({type: "rows", conversion: message.conversion, id: message.id, recordings}, transfers);
    }
  } catch (error) {
    postMessage({type: "error", conversion: message.conversion, message: String((error && error.message) || error)});
  }
}

// One message at a time: every kind uses the module's single set of buffers,
// and none leaves state in them for the next. A rows request goes ahead of
// the slices waiting to be listed or made into logger.csv, and make() answers
// it between two pieces (the first plot of 40,000 recordings came 0.6 s
// late in half the runs when it waited for a slice). The id of the newest
// rows request is taken when it arrives, so that those it overtakes, still
// waiting, are skipped.
const waitingMessages = [];
let handling = false;
let newestRows = null;

// Lets the messages that arrived be taken, then answers the rows requests
// among them (they wait at the front).
const turn = new MessageChannel();
const resumes = [];
turn.port1.onmessage = () => resumes.shift()();

async function answerRows() {
  await new Promise((resolve) => {
    resumes.push(resolve);
    turn.port2.postMessage(null);
  });
  while (waitingMessages.length > 0 && waitingMessages[0].type === "rows") await handle(waitingMessages.shift());
}

async function handleWaiting() {
  handling = true;
  while (waitingMessages.length > 0) await handle(waitingMessages.shift());
  handling = false;
}

onmessage = (event) => {
  const message = event.data;
  if (message.type === "rows") {
    newestRows = message.id;
    const firstSlice = waitingMessages.findIndex((waiting) => waiting.type !== "rows");
    waitingMessages.splice(firstSlice < 0 ? waitingMessages.length : firstSlice, 0, message);
  } else {
    waitingMessages.push(message);
  }
  if (!handling) handleWaiting();
};
