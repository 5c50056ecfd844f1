// Stamps and recordings built field by field for the tests, and the file
// format's duration rule written out plainly as the reference.
import {readFileSync} from "node:fs";
import {Converter} from "../worker/converter.js";
import {listSlice} from "../worker/listing.js";
import {recordingsAt} from "../worker/rows.js";
import {ListedRecording, numberRows} from "../src/listing.js";
import {convert} from "../src/units.js";
import {blockSize, startStampOffset, stopStampOffset, sampleCountOffset} from "../src/block_layout.js";

const bcd = (value) => Math.floor(value / 10) * 16 + (value % 10);

// The seven bytes of a stamp from decimal fields (stored as BCD).
export function stamp(year, month, day, hours, minutes, seconds) {
  return [seconds, minutes, hours, day, 0, month, year].map(bcd);
}

// The seven bytes of a stamp from raw bytes, as stored.
export function rawStamp(year, month, day, hours, minutes, seconds) {
  return [seconds, minutes, hours, day, 0, month, year];
}

// The file format's duration: times of day alone, each byte by face value,
// the stop second counted in, one day added to a negative sum.
export function formatDuration(start, stop) {
  const face = (b) => (b >> 4) * 10 + (b & 15);
  let seconds = (face(stop[2]) - face(start[2])) * 3600 + (face(stop[1]) - face(start[1])) * 60 +
    face(stop[0]) - face(start[0]) + 1;
  if (seconds < 0) seconds += 86400;
  return seconds;
}

// logger.csv's rows for elapsed texts, as the program writes them.
export function rowsText(stampText, elapsedTexts, values = elapsedTexts.map(() => 1)) {
  return elapsedTexts.map((e, i) => `${stampText},${e},${values[i]}\r\n`).join("");
}

// A recording as the worker and the list give it, from stamps and a count,
// with logger.csv's elapsed times made by the format's running sum.
export function recording(start, stop, statedCount, rowCount = Math.min(statedCount, 224)) {
  const duration = formatDuration(start, stop);
  const interval = statedCount > 0 ? duration / statedCount : 0;
  const texts = [];
  let elapsed = 0;
  for (let i = 0; i < rowCount; i++) {
    texts.push(elapsed.toFixed(2));
    elapsed += interval;
  }
  return {start, stop, statedCount, rowCount, duration, interval, rows: rowsText("x", texts)};
}

// A deterministic random generator (mulberry32).
export function random(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The hundredths of an elapsed time as logger.csv writes it ("-12.34"):
// exact, since the text has exactly two decimals.
export function parseHundredths(text) {
  const negative = text.startsWith("-");
  const point = text.indexOf(".");
  const size = Number(text.slice(negative ? 1 : 0, point)) * 100 + Number(text.slice(point + 1));
  return negative ? -size : size;
}

// The page's converter (build-web's logger2csv.wasm, or the module
// LOGGER2CSV_WASM names), through the worker's own calls: dates and times on
// the logger's clock are the converter's, and the page's tests ask it as the
// page does.

const wasmPath = process.env.LOGGER2CSV_WASM ?? new URL("../../build-web/logger2csv.wasm", import.meta.url).pathname;
let coreConverter = null;
export function core() {
  if (coreConverter) return coreConverter;
  let bytes;
  try {
    bytes = readFileSync(wasmPath);
  } catch (error) {
    throw new Error(`the page's converter is not built (${wasmPath}): run scripts/build-web first, ` +
      `or name it in LOGGER2CSV_WASM (${error.message})`);
  }
  coreConverter = converterOf(bytes);
  return coreConverter;
}

// A Converter over a build of the page's converter, its imports refused: the
// conversion calls none of them.
export function converterOf(bytes) {
  const module = new WebAssembly.Module(bytes);
  const imports = {};
  for (const {module: from, name} of WebAssembly.Module.imports(module)) {
    imports[from] ??= {};
    imports[from][name] = () => { throw new Error(`${from}.${name} called`); };
  }
  const instance = new WebAssembly.Instance(module, imports);
  instance.exports._initialize?.();
  return new Converter(instance.exports);
}

// A recording's block: a header, the stamps' bytes, a stated count and
// `samples` (signed values, the rest 0).
export function recordingBlock(start, stop, statedCount, samples = [], header = "LoggerTest001") {
  const block = new Uint8Array(blockSize);
  block.set(Buffer.from(header, "latin1"));
  block.set(start, startStampOffset);
  block.set(stop, stopStampOffset);
  block[sampleCountOffset] = statedCount;
  block.set(Int8Array.from(samples), sampleCountOffset + 1);
  return block;
}

// A recording converted by the page's converter, as the worker converts one
// for a plot (see Converter.convertRecording()): its times on the clock,
// rows, interval, duration and elapsed doubles.
export function coreRecording(start, stop, statedCount, samples = []) {
  const converter = core();
  const converted = converter.convertRecording(recordingBlock(start, stop, statedCount, samples));
  return {...converted, rows: new TextDecoder("latin1").decode(converter.rows())};
}

// A recording's times on the clock, as the converter gives them.
export const coreTimes = (start, stop, statedCount) => coreRecording(start, stop, statedCount).times;

// A stamp's seconds since 1970 as the converter reads it when listing, null
// when it is no date.
export function coreSeconds(stampBytes) {
  const converter = core();
  converter.setInput(recordingBlock(stampBytes, stampBytes, 0));
  const seconds = converter.stampSeconds(converter.listPiece(blockSize))[0];
  return Number.isNaN(seconds) ? null : seconds;
}

// The converter's times of a recording made by recording().
export const clockTimes = (given) => coreTimes(given.start, given.stop, given.statedCount);

// examples/logger.bin: five recordings (LoggeABCDEFGH, LoggeNIGHT-01,
// LoggeEIGHTHS1, LoggeEMPTY-01, LoggeWAVE-200) among blocks that are none.
export const example = new Uint8Array(readFileSync(new URL("../../examples/logger.bin", import.meta.url)));

// The recordings of a file (its bytes) as the page plots them: listed by
// the worker's listSlice() and numbered, each block converted by its
// recordingsAt(), and made a part as the viewer makes one of a rows reply
// (see show() in viewer.js), in file order; values in the unit
// `settingOf(recording)` gives, raw where it gives null.
export async function fileParts(bytes, settingOf = () => null) {
  const converter = core();
  const listing = await listSlice(converter, bytes, 0);
  numberRows(listing, 0);
  const recordings = Array.from({length: listing.recordings.length / 3}, (_, i) => new ListedRecording(listing, i));
  const blocks = new Uint8Array(recordings.length * blockSize);
  recordings.forEach((r, k) => blocks.set(bytes.subarray(r.offset, r.offset + blockSize), k * blockSize));
  const {recordings: items} = recordingsAt(converter, recordings.map((r) => r.offset), blocks.buffer);
  return items.map((item, k) => {
    const setting = settingOf(recordings[k]);
    return {recording: recordings[k], times: item.times, samples: item.samples, setting, rows: item.rows,
      values: setting ? Float64Array.from(item.samples, (raw) => convert(raw, setting)) : null};
  });
}
