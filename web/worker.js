"use strict";
// The page's converter, run in a Web Worker so that the page never waits for
// it: the program's own units compiled to WebAssembly (below, in base64) turn
// logger.bin into logger.csv one piece at a time.
//
// Messages in:  {type: "convert", file}        convert the whole file
//               {type: "rows", id, offset}     the rows of the recording whose
//                                              block starts at `offset`
// Messages out: {type: "piece", done, total, console, recordings}
//               {type: "done", csv}            csv: a Blob, logger.csv
//               {type: "rows", id, elapsed, samples}
//               {type: "error", message}

const wasmBase64 = "@WASM_BASE64@";
const blockSize = 256;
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
async function convertFile() {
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
        done: offset + bytes.length,
        total: file.size,
        console: latin1(view(converter.piece_console(), converter.piece_console_size())),
        recordings,
      });
    }
  }
  blobs.push(new Blob([rows.subarray(0, rowsBytes)]));
  postMessage({type: "done", csv: new Blob(blobs, {type: "text/csv"})});
}

// The elapsed seconds and samples of one recording, read back from its rows
// as logger.csv has them: "stamp,elapsed,sample\r\n".
async function recordingRows(offset) {
  const bytes = new Uint8Array(await file.slice(offset, offset + blockSize).arrayBuffer());
  convertPiece(bytes);
  const rows = latin1(view(converter.piece_csv(), converter.piece_csv_size())).split("\r\n");
  rows.pop();  // after the last line end
  const elapsed = new Float64Array(rows.length);
  const samples = new Float64Array(rows.length);
  rows.forEach((row, i) => {
    const fields = row.split(",");
    elapsed[i] = Number(fields[1]);
    samples[i] = Number(fields[2]);
  });
  return {elapsed, samples};
}

async function handle(message) {
  try {
    converter ??= await loadConverter();
    if (message.type === "convert") {
      file = message.file;
      await convertFile();
    } else if (message.type === "rows") {
      const {elapsed, samples} = await recordingRows(message.offset);
      postMessage({type: "rows", id: message.id, elapsed, samples}, [elapsed.buffer, samples.buffer]);
    }
  } catch (error) {
    postMessage({type: "error", message: String((error && error.message) || error)});
  }
}

// One message at a time: both kinds use the module's single set of buffers.
let queue = Promise.resolve();
onmessage = (event) => {
  queue = queue.then(() => handle(event.data));
};
