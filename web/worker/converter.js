// The converter: the program's own units compiled to WebAssembly, and the
// calls the worker makes of them. Its buffers (a piece's input, its console
// lines, rows and recordings) are the module's one set, used again by every
// call: what a call leaves in them is read or copied before the next.
import {blockSize} from "../src/block_layout.js";

// The module from its bytes in base64, instantiated.
export async function loadConverter(wasmBase64) {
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
  return new Converter(instance.exports);
}

export class Converter {
  constructor(exports) {
    this.exports = exports;
    // The steps eachPiece() runs: a piece's recordings listed, or its rows
    // made (with its console lines, in both).
    this.listPiece = exports.list_piece;
    this.convertPiece = exports.convert_piece;
  }

  // The bytes of a piece at most.
  get pieceCapacity() { return this.exports.piece_input_capacity(); }

  view(pointer, length) {
    return new Uint8Array(this.exports.memory.buffer, pointer, length);
  }

  setInput(bytes) {
    this.view(this.exports.piece_input(), bytes.length).set(bytes);
  }

  // The console lines of the last step, as text.
  consoleText() {
    return latin1(this.view(this.exports.piece_console(), this.exports.piece_console_size()));
  }

  // The rows of the last step, in the converter's buffer.
  rows() {
    return this.view(this.exports.piece_csv(), this.exports.piece_csv_size());
  }

  // Runs `step` (listPiece or convertPiece) on each piece of a slice at file
  // offset `at`, calling `each(pieceAt, found)` after each and waiting for
  // what it returns; `before(pieceAt)` is waited for before each piece is
  // put in (the converter's buffers are free then).
  async eachPiece(slice, at, step, each, before = null) {
    const pieceBytes = this.pieceCapacity;
    for (let from = 0; from < slice.length; from += pieceBytes) {
      if (before) await before(at + from);
      const bytes = slice.subarray(from, from + pieceBytes);
      this.setInput(bytes);
      await each(at + from, step(bytes.length));
    }
  }

  // The `count` recordings the last step found in a piece at file offset
  // `pieceAt`: offset in the file, stated count and rows of each, three
  // numbers a recording, as doubles: exact for offsets in a file of any size
  // (to 2^53 bytes), where 32 bits would wrap past 4 GiB.
  found(pieceAt, count) {
    const entries = Float64Array.from(
      new Uint32Array(this.exports.memory.buffer, this.exports.piece_recordings(), count * 3));
    for (let i = 0; i < entries.length; i += 3) entries[i] = pieceAt + entries[i] * blockSize;
    return entries;
  }

  // The start and stop stamps' seconds since 1970 of the `count` recordings
  // the last step found, two a recording; null for a stamp that is no date
  // is NaN here (see ListedRecording).
  stampSeconds(count) {
    return new Float64Array(this.exports.memory.buffer, this.exports.piece_stamp_seconds(), count * 2).slice();
  }

  // One recording's block converted: its rows (see rows()), interval and
  // duration, the elapsed times they were written from, a copy, and `times`,
  // its samples on the logger's clock as the converter places them:
  //   start: seconds since 1970 of its start stamp, null when that is no date;
  //   hundredths: a Float64Array of the samples' times after the start (-0
  //     where logger.csv writes "-0.00");
  //   interval: seconds between samples on the clock;
  //   multiDay: true when spread over the stamps' whole days, and then
  //     span: those seconds, the stop second counted in (else the duration).
  convertRecording(block) {
    this.setInput(block);
    const {exports} = this;
    const count = exports.convert_recording();
    const start = exports.recording_clock_start();
    return {
      elapsed: new Float64Array(exports.memory.buffer, exports.recording_elapsed(), count).slice(),
      interval: exports.recording_interval(),
      duration: exports.recording_duration(),
      times: {
        start: Number.isNaN(start) ? null : start,
        hundredths: new Float64Array(exports.memory.buffer, exports.recording_clock_hundredths(), count).slice(),
        interval: exports.recording_clock_interval(),
        multiDay: exports.recording_clock_multi_day() === 1,
        span: exports.recording_clock_span(),
      },
    };
  }
}

// Bytes as Latin-1 text: each byte the character of the same number.
export function latin1(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += 8192) {
    text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
  }
  return text;
}
