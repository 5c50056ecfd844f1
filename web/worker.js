"use strict";
// The page's converter, run in a Web Worker so that the page never waits for
// it: the program's own units compiled to WebAssembly (below, in base64) turn
// logger.bin into logger.csv one piece at a time. The page reads the file
// (a worker may not read a chosen file in every engine: WebKit refuses) and
// hands its bytes over in slices, once: the worker lists each slice's
// recordings at once and keeps the slice to make its rows into logger.csv
// after. It starts a fresh worker for every file and ends the
// last one's, and every message carries the number the page gave the file, so
// that nothing of one file can be taken for another's.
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
//                   a slice's console lines and recordings: a Uint32Array of
//                   offset, stated count and rows for each; stamps: a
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
//               {type: "warmed"}   warmed up ahead of the file (see warmUp())

const wasmBase64 = "@WASM_BASE64@";
const blockSize = 256;
const startStampOffset = 17;
const stopStampOffset = 24;
const stampSize = 7;
const countOffset = 31;
const samplesOffset = 32;
// logger.csv is collected in parts from a few buffers used again and again:
// first use of memory is what costs most (a fresh 2 MiB part for every 1.3
// MiB of rows took half of Chromium's time to logger.csv ready), so only the
// browser's own copy of the CSV is fresh. See startCsv().
const csvStreamPartBytes = 2 * 1024 * 1024;
const csvStreamParts = 4;  // buffers for each of csvStreams streams
const csvStreams = 2;
const csvBlobPartBytes = 16 * 1024 * 1024;
const csvStreamed = "userAgentData" in navigator;  // this engine's way: see startCsv()

let converter = null;  // the module's exports
let csv = null;        // the logger.csv being made: see startCsv()
let csvBuffers = null; // the buffers logger.csv is collected in: see warmUp()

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

// What a worker would otherwise do on its file's first slice, done while it
// waits for the file (the page starts its worker ahead, as a spare): the
// engine makes the converter's code fast only once it has run a while, and
// first use of memory is slow, the converter's and logger.csv's buffers
// alike (see docs/performance.md). A made-up piece of full recordings is
// listed, made into rows and plotted once, and logger.csv's buffers are made
// and touched. Nothing of it is kept but the buffers: each step overwrites
// what the converter left.
function warmUp() {
  const piece = madeUpPiece(converter.piece_input_capacity());
  for (const step of [converter.list_piece, converter.convert_piece]) {
    view(converter.piece_input(), piece.length).set(piece);
    step(piece.length);
    latin1(view(converter.piece_console(), converter.piece_console_size()));
  }
  recordingsAt([0], piece.slice(0, blockSize).buffer);
  csvBuffers = newCsvBuffers();
  for (const buffer of csvBuffers) buffer.fill(1);
}

// The buffers this engine's logger.csv is collected in: see startCsv().
function newCsvBuffers() {
  return csvStreamed ?
    Array.from({length: csvStreams * csvStreamParts}, () => new Uint8Array(csvStreamPartBytes)) :
    [new Uint8Array(csvBlobPartBytes)];
}

// The buffers warmUp() made, or new ones: given to the one logger.csv that
// uses them and then held by it alone, so that they go with it.
function takeCsvBuffers() {
  const buffers = csvBuffers ?? newCsvBuffers();
  csvBuffers = null;
  return buffers;
}

// `bytes` of blocks, each a recording of a full block of samples, one a
// second, starting on one of the first 50 minutes of an hour.
function madeUpPiece(bytes) {
  const piece = new Uint8Array(bytes);
  const header = Array.from("Logger warmup", (c) => c.charCodeAt(0));
  const samples = blockSize - samplesOffset;
  const bcd = (n) => Math.floor(n / 10) * 16 + (n % 10);
  for (let at = 0; at + blockSize <= bytes; at += blockSize) {
    const minute = (at / blockSize) % 50;
    piece.set(header, at);
    // seconds, minutes, hours, day, (not used), month, year, each BCD
    piece.set([0x00, bcd(minute), 0x10, 0x13, 0, 0x12, 0x26], at + startStampOffset);
    piece.set([bcd((samples - 1) % 60), bcd(minute + Math.floor((samples - 1) / 60)), 0x10, 0x13, 0, 0x12, 0x26],
      at + stopStampOffset);
    piece[at + countOffset] = samples;
    for (let i = 0; i < samples; i++) piece[at + samplesOffset + i] = (i * 7 + at / blockSize) & 0xff;
  }
  return piece;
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
// rows of each, three numbers a recording. Offsets fit in 32 bits up to a
// file of 4 GiB, far more than any logger holds.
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

// Lists a slice's recordings, all in one message (at most 16,384 recordings:
// the page takes them in a few milliseconds, where 40,000 recordings listed
// a piece at a time were 160 messages to take, and 100 MB 1,600).
async function list(message) {
  const slice = new Uint8Array(message.bytes);
  const pieces = [];
  const lines = [];
  await eachPiece(slice, message.at, converter.list_piece, (pieceAt, count) => {
    pieces.push(found(pieceAt, count));
    lines.push(latin1(view(converter.piece_console(), converter.piece_console_size())));
  });
  const recordings = new Uint32Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    recordings.set(piece, at);
    at += piece.length;
  }
  const stamps = stampsOf(slice, message.at, recordings);
  const text = lines.join("");
  const ends = lineEnds(text, recordings.length / 3);
  postMessage({type: "listed", conversion: message.conversion, done: message.at + slice.length, console: text,
    recordings, stamps, lineEnds: ends}, [recordings.buffer, stamps.buffer, ends.buffer]);
  if (!makingStopped) wait({...message, type: "csv"});  // the same bytes, to make: see mayMake()
}

// Where each of `count` lines of `text` ends (its newline), so that the page
// finds a recording's line without splitting the text.
function lineEnds(text, count) {
  const ends = new Uint32Array(count);
  for (let i = 0, at = -1; i < count; i++) ends[i] = at = text.indexOf("\n", at + 1);
  return ends;
}

// logger.csv in the making: add(rows) copies a piece's rows in at once (the
// converter's buffer is used again for the next message), room(takeWaiting)
// resolves once the next piece's rows fit without a buffer still in use,
// calling takeWaiting() for the other messages while it waits, done()
// resolves to the whole CSV as a Blob, and stop() gives it up unfinished.
// Each engine takes its fastest way
// (measured on 256 MB): Chromium reads a stream into a Blob (0.8 s, on disk
// past a few MB, where a Blob of each part took 1.5 s); Firefox copies a
// Blob of each part (0.8 s, where its stream took 1.6 s). userAgentData is
// known to Chromium's engine alone.
function startCsv() {
  return csvStreamed ? streamedCsv() : blobbedCsv();
}

// Wakes a wait of room() or done(): the stream asked for a part, or a message
// came.
let nudge = null;
function wake() {
  const resolve = nudge;
  nudge = null;
  resolve?.();
}

function nudged() {
  return new Promise((resolve) => { nudge = resolve; });
}

// logger.csv in csvStreamPartBytes parts, every part but the last full,
// stored by csvStreams ReadableStreams at once, each read by Response.blob():
// part k goes to stream k % csvStreams, and the Blob is made at the end of
// the streams' Blobs' slices in the parts' order. The browser stores one
// stream at a time through hand-offs between its threads and processes
// (the processors stay about half idle), so two at once store a large CSV
// in about two thirds of one's time (docs/performance.md).
function streamedCsv() {
  const buffers = takeCsvBuffers();
  let failure = null;  // see csvStream()
  const fail = (error) => {
    failure ??= error;
    wake();
  };
  const streams = Array.from({length: csvStreams},
    (_, s) => csvStream(buffers.slice(s * csvStreamParts, (s + 1) * csvStreamParts), fail));
  let current = 0;  // the number of the part being filled
  const filling = {part: streams[0].buffer(0), used: 0};
  const streamOf = (k) => streams[k % csvStreams];
  const numberIn = (k) => Math.floor(k / csvStreams);  // part k's number in its stream
  const free = (k) => streamOf(k).free(numberIn(k));
  const checked = () => {
    if (failure) throw failure;
  };
  function finishPart() {
    streamOf(current).give(filling.part.subarray(0, filling.used));
    current += 1;
    filling.part = streamOf(current).buffer(numberIn(current));
    filling.used = 0;
  }
  return {
    add(rows) {
      checked();
      copyRows(rows, filling, finishPart);
    },
    async room(takeWaiting) {
      while (!free(current + 1)) {
        checked();
        // Looked at again after takeWaiting()'s turn, in which a stream may
        // have asked: a wake before nudged() would be lost.
        if (!await takeWaiting() && !free(current + 1)) await nudged();
      }
    },
    async done() {
      if (filling.used > 0) finishPart();
      while (streams.some((stream) => stream.waiting())) {
        checked();
        await nudged();
      }
      checked();
      const blobs = await Promise.all(streams.map((stream) => stream.close()));
      const parts = [];
      for (let k = 0; k < current; k++) {
        const from = numberIn(k) * csvStreamPartBytes;
        parts.push(blobs[k % csvStreams].slice(from, from + csvStreamPartBytes));
      }
      return new Blob(parts);
    },
    stop() {
      for (const stream of streams) stream.stop();
    },
  };
}

// One of streamedCsv()'s streams, its parts taken in turn from `buffers`:
// give(part) gives it the next part, buffer(j) is the one to fill its part j
// in, free(j) whether that buffer may be filled yet, waiting() whether parts
// given wait to be taken, close() resolves to its Blob and stop() gives it
// up. A part is handed to the stream only when the stream asks for one
// (pull: a high-water mark of 0 asks only when its reader waits for data),
// and its buffer is filled again only buffers.length - 1 requests after
// that: Chromium's reader asks for the next part only once it has copied the
// last, so the parts its requests leave behind are free. A part that finds
// no free buffer goes to a fresh one (room() waits for one part's buffer,
// and a piece's rows have always fitted in one part). The page tests compare
// the Blob with the program's logger.csv byte for byte over many rounds of
// the buffers, in Chromium, the engine that takes this way. When the browser
// gives up storing (its disk full, say), fail(error) is called, the stream
// asks for nothing more, and streamedCsv()'s waits end in that error
// instead of waiting for ever.
function csvStream(buffers, fail) {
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
    start(c) { controller = c; },
    pull() {
      asked += 1;
      hand();
      wake();
    },
    cancel(reason) { end(reason ?? new Error("logger.csv could not be stored")); },
  }, {highWaterMark: 0});
  const blob = new Response(stream).blob();
  blob.catch(end);
  function hand() {
    for (; !ended && given < asked && made.length > 0; given++) controller.enqueue(made.shift());
  }
  // Part j may be filled in buffers[j % buffers.length] once the stream has
  // asked for j parts: buffers.length - 1 requests after the one that took
  // the part last in that buffer.
  const free = (j) => j < buffers.length || asked >= j;
  return {
    give(part) {
      made.push(part);
      hand();
    },
    buffer: (j) => free(j) ? buffers[j % buffers.length] : new Uint8Array(csvStreamPartBytes),
    free,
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

// Blobs of csvBlobPartBytes each, copied from one buffer (a Blob copies its
// bytes when made), and a Blob of them at the end.
function blobbedCsv() {
  const filling = {part: takeCsvBuffers()[0], used: 0};
  const blobs = [];
  const finishPart = () => {
    blobs.push(new Blob([filling.part.subarray(0, filling.used)]));
    filling.used = 0;
  };
  return {
    add(rows) { copyRows(rows, filling, finishPart); },
    async room() {},
    async done() {
      if (filling.used > 0) finishPart();
      return new Blob(blobs);
    },
    stop() { blobs.length = 0; },
  };
}

// Copies `rows` into filling.part from filling.used on, calling finishPart()
// whenever the part is full (it gives the part away and begins another).
function copyRows(rows, filling, finishPart) {
  for (let from = 0; from < rows.length;) {
    const n = Math.min(rows.length - from, filling.part.length - filling.used);
    filling.part.set(rows.subarray(from, from + n), filling.used);
    filling.used += n;
    from += n;
    if (filling.used === filling.part.length) finishPart();
  }
}

// A slice's rows into logger.csv, a piece at a time. Between pieces the
// worker takes the messages that came meanwhile and answers rows requests
// and lists slices at once, and it does so too while it waits for the
// browser to take the rows already made (not in done(), which waits only for
// the last few parts).
async function make(message) {
  csv ??= startCsv();
  const slice = new Uint8Array(message.bytes);
  let blob = null;
  try {
    await eachPiece(slice, message.at, converter.convert_piece, async () => {
      csv.add(view(converter.piece_csv(), converter.piece_csv_size()));
      await answerWaiting();
      await csv.room(takeWaiting);
    });
    if (message.last) blob = await csv.done();
  } catch (error) {
    stopMaking();
    throw error;
  }
  if (message.last) {
    csv = null;
    postMessage({type: "done", conversion: message.conversion, csv: new Blob([blob], {type: "text/csv"})});
  } else {
    postMessage({type: "made", conversion: message.conversion, done: message.at + slice.length});
  }
}

// After a failure logger.csv cannot be completed: what was stored of it is
// given up and the slices still to make are dropped (the page has reported
// the failure and takes no more of them), as are those of slices listed
// after, while the list and plots go on working.
let makingStopped = false;  // a worker converts one file: see stopMaking()
function stopMaking() {
  makingStopped = true;
  csv?.stop();
  csv = null;
  for (let i = waitingMessages.length - 1; i >= 0; i--) {
    if (waitingMessages[i].type === "csv") waitingMessages.splice(i, 1);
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
    if (!converter) {
      converter = await loadConverter();
      // Not when a file's slices already wait (no spare was ready): the
      // warm-up would only hold them up.
      if (message.type === "load" && waitingMessages.length === 0) {
        warmUp();
        postMessage({type: "warmed"});
      }
    }
    if (message.type === "list") await list(message);
    else if (message.type === "csv") await make(message);
    else if (message.type === "rows" && await isNewestRows(message)) {
      const {recordings, transfers} = recordingsAt(message.offsets, message.blocks);
      postMessage({type: "rows", conversion: message.conversion, id: message.id, recordings}, transfers);
    }
  } catch (error) {
    postMessage({type: "error", conversion: message.conversion, message: String((error && error.message) || error)});
  }
}

// One message at a time, or one inside make() between its pieces: every kind
// uses the module's single set of buffers, none leaves state in them for the
// next, and make() never waits while they hold a piece's rows. The waiting
// messages are taken in the order of their kind: rows requests, then slices
// to list, then slices to make into logger.csv (once mayMake() says so),
// each kind in the order it came. make()
// takes the rows requests and slices to list that came meanwhile between two
// of its pieces: the first plot of 40,000 recordings came 0.6 s late in half
// the runs when it waited for a slice to be made, and logger.csv is made
// mostly while the browser stores the rows already made, which leaves the
// worker time to list. The id of the newest rows request is taken when it
// arrives, so that those it overtakes, still waiting, are skipped.
const waitingMessages = [];
const turnOfKind = {load: 0, rows: 0, list: 1, csv: 2};
let handling = false;
let newestRows = null;

// letMessagesIn() lets the messages that arrived be taken (onmessage runs for
// them) before it resolves.
const turn = new MessageChannel();
const resumes = [];
turn.port1.onmessage = () => resumes.shift()();

function letMessagesIn() {
  return new Promise((resolve) => {
    resumes.push(resolve);
    turn.port2.postMessage(null);
  });
}

// Lets the messages that arrived in, then handles those that go ahead of a
// slice to make.
async function answerWaiting() {
  await letMessagesIn();
  await takeWaiting();
}

// Whether a rows request is the newest, once the requests that came while
// the worker was busy (a plot of 2,000 recordings takes it about half a
// second) have been taken in: without that turn, the one of those that
// arrived first was computed as the newest known.
async function isNewestRows(message) {
  await letMessagesIn();
  return message.id === newestRows;
}

// Handles the waiting messages that go ahead of a slice to make; true if
// there were any.
async function takeWaiting() {
  const any = waitingMessages.length > 0 && waitingMessages[0].type !== "csv";
  while (waitingMessages.length > 0 && waitingMessages[0].type !== "csv") await handle(waitingMessages.shift());
  return any;
}

async function handleWaiting() {
  handling = true;
  while (waitingMessages.length > 0 && (waitingMessages[0].type !== "csv" || mayMake())) {
    await handle(waitingMessages.shift());
  }
  handling = false;
}

// Whether logger.csv's rows may be made: once the file's last slice is
// listed (its slice to make then waits last: slices are listed in order),
// or once slicesListedAhead slices wait to be made. Storing the rows slowed
// the listing of the slices still to come, and logger.csv came no sooner
// for it (docs/performance.md). A larger file is listed that far ahead of
// its rows, and the page gives no more than slicesUnmade (64) slices ahead
// of the making, so the making starts before the page has to wait for it.
// A slice listed or a rows request takes the messages waiting up again.
const slicesListedAhead = 32;
function mayMake() {
  const unmade = waitingMessages.filter((waiting) => waiting.type === "csv");
  return unmade.length >= slicesListedAhead || unmade.at(-1)?.last === true;
}

onmessage = (event) => {
  const message = event.data;
  if (message.type === "rows") newestRows = message.id;
  wait(message);
  if (!handling) handleWaiting();
  else wake();  // logger.csv's maker may be waiting: see room()
};

function wait(message) {
  const later = waitingMessages.findIndex((waiting) => turnOfKind[waiting.type] > turnOfKind[message.type]);
  waitingMessages.splice(later < 0 ? waitingMessages.length : later, 0, message);
}
