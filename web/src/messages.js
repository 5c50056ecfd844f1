// The messages between the page and a converter worker, made here alone:
// both sides import these makers and names, so that a field or a type is
// never spelled twice. Every message about a file carries `conversion`, the
// number the page gave the file, so that nothing of one file can be taken for
// another's. ArrayBuffers named below are given over (transferred); each
// maker returns {message, transfer}, or the message alone where nothing is
// given over.

// Page to worker.
export const toWorker = Object.freeze({
  load: "load",
  list: "list",
  listFile: "list-file",
  rows: "rows",
  written: "written",
});

// Worker to page.
export const fromWorker = Object.freeze({
  warmed: "warmed",
  listed: "listed",
  made: "made",
  part: "part",
  done: "done",
  rows: "rows",
  rowsFailed: "rows-failed",
  failed: "error",
});

// Load the converter and warm it up, ahead of the file.
export const loadMessage = () => ({type: toWorker.load});

// List the recordings of a slice of the file, `bytes` (an ArrayBuffer) at
// file offset `at`, then make its rows into logger.csv (`last`: the file's
// last slice, which completes it). `disk` (on the first slice): logger.csv
// goes to a file on disk as it is made, a part at a time (see partMessage),
// rather than into a Blob.
export const listMessage = (conversion, at, bytes, last, disk = false) =>
  ({message: {type: toWorker.list, conversion, at, bytes, last, disk}, transfer: [bytes]});

// List the recordings of a slice of a file and keep nothing of it: the
// file's listing ahead of its conversion (see open_files.js), answered as a
// listed message like any other.
export const listOnlyMessage = (conversion, at, bytes, last) =>
  ({message: {type: toWorker.list, conversion, at, bytes, last, disk: false, keep: false}, transfer: [bytes]});

// List the recordings of a chosen file, `file` (a File), reading it in the
// worker a slice at a time and keeping nothing: its listing ahead of its
// conversion, where the engine lets a worker read a chosen file (WebKit
// does not: the page then reads it, see listOnlyMessage). Answered as a
// listed message a slice, the last with `last` true, or failed.
export const listFileMessage = (conversion, file) => ({type: toWorker.listFile, conversion, file});

// A part of logger.csv posted (see partMessage) is written to disk: the
// worker may post another.
export const writtenMessage = (conversion) => ({type: toWorker.written, conversion});

// The rows of the recordings whose blocks start at `offsets` (ascending);
// `blocks` (an ArrayBuffer) holds their 256 bytes each, in that order. A
// request overtaken by a newer one before the worker starts it is dropped
// unanswered.
export const rowsMessage = (conversion, id, offsets, blocks) =>
  ({message: {type: toWorker.rows, conversion, id, offsets, blocks}, transfer: [blocks]});

// Warmed up ahead of the file (see warm_up.js).
export const warmedMessage = () => ({type: fromWorker.warmed});

// A slice listed: its console lines; recordings, a Float64Array of offset,
// stated count and rows for each (doubles, so that an offset past 4 GiB
// holds); stamps, a Uint8Array of each one's start and stop stamp (7 bytes
// each, as stored); stampSeconds, a Float64Array of their seconds since 1970
// as the converter reads them, NaN for no date; lineEnds, a Uint32Array of where each one's console line
// ends in `console`; `done`, the file offset the listing has reached;
// `last`, the file's last slice (of a file the worker read: see
// listFileMessage).
export const listedMessage = (conversion, done, console, recordings, stamps, stampSeconds, lineEnds, last = false) => ({
  message: {type: fromWorker.listed, conversion, done, console, recordings, stamps, stampSeconds, lineEnds, last},
  transfer: [recordings.buffer, stamps.buffer, stampSeconds.buffer, lineEnds.buffer],
});

// A slice's rows are in logger.csv, up to file offset `done` (every slice
// but the last; "done" follows that).
export const madeMessage = (conversion, done) => ({type: fromWorker.made, conversion, done});

// The next part of logger.csv going to disk, `bytes` (an ArrayBuffer).
export const partMessage = (conversion, bytes) =>
  ({message: {type: fromWorker.part, conversion, bytes}, transfer: [bytes]});

// logger.csv complete: `csv`, a Blob, or null when it went to disk (every
// part was posted).
export const doneMessage = (conversion, csv) => ({type: fromWorker.done, conversion, csv});

// The answer to rows request `id`: one entry per offset, {offset, elapsed,
// samples, rows, interval, duration, start, stop}. elapsed: the doubles the
// rows are written from; samples: the signed values; rows: the rows' text as
// in logger.csv; interval, duration: the recording's sample interval and
// duration in seconds (the interval 0 for no samples); start, stop: the
// stamps' seven bytes. `transfer` the entries' arrays' buffers.
export const rowsAnswer = (conversion, id, recordings, transfer) =>
  ({message: {type: fromWorker.rows, conversion, id, recordings}, transfer});

// Rows request `id` failed: only its plot fails, the conversion goes on.
export const rowsFailedMessage = (conversion, id, text) =>
  ({type: fromWorker.rowsFailed, conversion, id, message: text});

// The conversion failed, `text` the reason: logger.csv cannot be made.
export const failedMessage = (conversion, text) => ({type: fromWorker.failed, conversion, message: text});
