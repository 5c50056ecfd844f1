"use strict";
// The page's converter, run in a Web Worker so that the page never waits for
// it: the program's own units compiled to WebAssembly (below, in base64) turn
// logger.bin into logger.csv one piece at a time. The page starts a fresh
// worker for every file and ends the last one's, and every message carries
// the number the page gave the file, so that nothing of one file can be taken
// for another's.
//
// Messages in:  {type: "load"}                         load the converter, ahead
//               {type: "convert", conversion, file}     convert the whole file
//               {type: "rows", conversion, id, offsets}  the rows of the
//                   recordings whose blocks start at `offsets` (ascending)
// Messages out: {type: "piece", conversion, done, total, console, recordings}
//               {type: "done", conversion, csv}          csv: a Blob, logger.csv
//               {type: "rows", conversion, id, recordings}  one entry per offset:
//                   {offset, elapsed, samples, rows, interval, duration, start, stop}
//                   elapsed: the doubles the rows are written from; samples:
//                   the signed values; rows: the rows' text as in logger.csv;
//                   interval, duration: the recording's sample interval and
//                   duration in seconds (the interval 0 for no samples); start, stop: the
//                   stamps' seven bytes
//                   A rows request overtaken by a newer one before it starts
//                   is dropped unanswered.
//               {type: "error", conversion, message}

const wasmBase64 = "@WASM_BASE64@";
const blockSize = 256;
const startStampOffset = 17;
const stopStampOffset = 24;
const stampSize = 7;
const samplesOffset = 32;
// logger.bin is read 64 pieces (4 MiB) at a time; logger.csv leaves for its
// Blob in parts of 16 MiB, more than the rows of any one piece.
const slicePieces = 64;
const blobPartBytes = 16 * 1024 * 1024;

let converter = null;  // the module's exports
let file = null;       // the logger.bin being converted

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

// Converts `bytes` (at most one piece) and returns how many recordings it held.
function convertPiece(bytes) {
  view(converter.piece_input(), bytes.length).set(bytes);
  return converter.convert_piece(bytes.length);
}

// Reads logger.bin in large slices, each asked for while the one before is
// converted, and collects the rows in one buffer that becomes a part of the
// Blob whenever it is full: few reads and few Blob parts, the costly steps in
// a browser.
async function convertFile(conversion) {
  const pieceBytes = converter.piece_input_capacity();
  const sliceBytes = slicePieces * pieceBytes;
  const blobs = [];
  const rows = new Uint8Array(blobPartBytes);
  let rowsBytes = 0;
  let next = file.slice(0, sliceBytes).arrayBuffer();
  for (let sliceAt = 0; sliceAt < file.size; sliceAt += sliceBytes) {
    const slice = new Uint8Array(await next);
    if (sliceAt + sliceBytes < file.size) next = file.slice(sliceAt + sliceBytes, sliceAt + 2 * sliceBytes).arrayBuffer();
    for (let at = 0; at < slice.length; at += pieceBytes) {
      const offset = sliceAt + at;
      const bytes = slice.subarray(at, at + pieceBytes);
      const found = convertPiece(bytes);
      const csv = view(converter.piece_csv(), converter.piece_csv_size());
      if (rowsBytes + csv.length > rows.length) {
        blobs.push(new Blob([rows.subarray(0, rowsBytes)]));  // copies
        rowsBytes = 0;
      }
      rows.set(csv, rowsBytes);
      rowsBytes += csv.length;
      const entries = new Uint32Array(converter.memory.buffer, converter.piece_recordings(), found * 3);
      const recordings = [];
      for (let i = 0; i < found; i++) {
        recordings.push({
          offset: offset + entries[3 * i] * blockSize,
          statedCount: entries[3 * i + 1],
          rows: entries[3 * i + 2],
        });
      }
      postMessage({
        type: "piece",
        conversion,
        done: offset + bytes.length,
        total: file.size,
        console: latin1(view(converter.piece_console(), converter.piece_console_size())),
        recordings,
      });
    }
  }
  blobs.push(new Blob([rows.subarray(0, rowsBytes)]));
  postMessage({type: "done", conversion, csv: new Blob(blobs, {type: "text/csv"})});
}

// The recordings whose blocks start at `offsets`, read in one slice of the
// file from the first to the last, each converted by the program's units.
async function recordingsAt(offsets) {
  if (offsets.length === 0) return {recordings: [], transfers: []};
  const from = offsets[0];
  const bytes = new Uint8Array(await file.slice(from, offsets[offsets.length - 1] + blockSize).arrayBuffer());
  const recordings = [];
  const transfers = [];
  for (const offset of offsets) {
    const block = bytes.subarray(offset - from, offset - from + blockSize);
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
  }
  return {recordings, transfers};
}

async function handle(message) {
  try {
    converter ??= await loadConverter();
    if (message.type === "convert") {
      file = message.file;
      await convertFile(message.conversion);
    } else if (message.type === "rows" && message.id === newestRows) {
      const {recordings, transfers} = await recordingsAt(message.offsets);
      postMessage({type: "rows", conversion: message.conversion, id: message.id, recordings}, transfers);
    }
  } catch (error) {
    postMessage({type: "error", conversion: message.conversion, message: String((error && error.message) || error)});
  }
}

// One message at a time: both kinds use the module's single set of buffers.
// The id of the newest rows request is taken when it arrives, so that those
// it overtakes, still queued, are skipped.
let queue = Promise.resolve();
let newestRows = null;
onmessage = (event) => {
  if (event.data.type === "rows") newestRows = event.data.id;
  queue = queue.then(() => handle(event.data));
};
