import {test} from "node:test";
import assert from "node:assert/strict";
import {ListedRecording} from "../src/listing.js";
import {stamp, rawStamp} from "./helpers.js";
import {readBlocks, sliceBytes, blockSize} from "../src/reading.js";
import {timeStampSize} from "../src/block_layout.js";
import {Converter} from "../worker/converter.js";
import {listSlice} from "../worker/listing.js";

// A slice's listing as the worker sends it: three numbers, two stamps and a
// console line for each recording.
function listing(entries) {
  const text = entries.map((e) => `${e.line}\n`).join("");
  const lineEnds = [];
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) lineEnds.push(at);
  return {
    recordings: new Float64Array(entries.flatMap((e) => [e.offset, e.stated, e.rows])),
    stamps: new Uint8Array(entries.flatMap((e) => [...e.start, ...e.stop])),
    console: text,
    lineEnds: new Uint32Array(lineEnds),
  };
}

test("a listed recording's fields come from its own line, numbers and stamps", () => {
  const utc = (...fields) => Date.UTC(...fields) / 1000;
  const entries = [
    {line: "LoggeABCDEFGH,14/1/13 9:30:5,14/1/13 9:31:4", offset: 0, stated: 3, rows: 3,
      start: stamp(14, 1, 13, 9, 30, 5), stop: stamp(14, 1, 13, 9, 31, 4),
      fields: ["LoggeABCDEFGH", "14/1/13 9:30:5", "14/1/13 9:31:4"], seconds: [utc(2014, 0, 13, 9, 30, 5),
        utc(2014, 0, 13, 9, 31, 4)]},
    // A header may hold commas; the stamps never do.
    {line: "Logge,A,B,,x,14/1/13 23:59:50,14/1/14 0:0:9", offset: 256, stated: 300, rows: 224,
      start: stamp(14, 1, 13, 23, 59, 50), stop: stamp(14, 1, 14, 0, 0, 9),
      fields: ["Logge,A,B,,x", "14/1/13 23:59:50", "14/1/14 0:0:9"], seconds: [utc(2014, 0, 13, 23, 59, 50),
        utc(2014, 0, 14, 0, 0, 9)]},
    // A stamp that is no date keeps its stored text and has no seconds.
    {line: "Logge????????,14/2/30 9:0:0,99/99/99 0:0:0", offset: 4096, stated: 0, rows: 0,
      start: stamp(14, 2, 30, 9, 0, 0), stop: rawStamp(0x99, 0x99, 0x99, 0, 0, 0),
      fields: ["Logge????????", "14/2/30 9:0:0", "99/99/99 0:0:0"], seconds: [null, null]},
    // The last line of a slice.
    {line: "L,1/1/1 0:0:0,1/1/1 0:0:1", offset: 4194048, stated: 1, rows: 1,
      start: stamp(1, 1, 1, 0, 0, 0), stop: stamp(1, 1, 1, 0, 0, 1),
      fields: ["L", "1/1/1 0:0:0", "1/1/1 0:0:1"], seconds: [utc(2001, 0, 1, 0, 0, 0), utc(2001, 0, 1, 0, 0, 1)]},
  ];
  const message = listing(entries);
  entries.forEach((e, i) => {
    const r = new ListedRecording(message, i);
    assert.deepEqual([r.header, r.startText, r.stopText], e.fields, e.line);
    assert.deepEqual([r.offset, r.statedCount, r.rowCount], [e.offset, e.stated, e.rows], e.line);
    assert.deepEqual([r.startSeconds, r.stopSeconds], e.seconds, e.line);
    assert.deepEqual([r.startSeconds, r.stopSeconds], e.seconds, `${e.line}, asked again`);
  });
});

// A file of any size whose bytes are made up from where they are: each byte
// of block n is n % 250 + 1, so a block read from the wrong place shows.
const blockByte = (offset) => (Math.floor(offset / blockSize) % 250) + 1;

function bytesAt(from, to) {
  const bytes = new Uint8Array(to - from);
  for (let i = 0; i < bytes.length; i++) bytes[i] = blockByte(from + i);
  return bytes;
}

// A File of `size` bytes, as the page reads one; `asked` gets each range.
function fakeFile(size, asked) {
  return {size, slice: (from, to) => {
    asked.push([from, to]);
    return {arrayBuffer: async () => bytesAt(from, Math.min(to, size)).buffer};
  }};
}

// The converter's exports, made up: a piece of at most `capacityBlocks`
// blocks, in which a block whose bytes are even is a recording stating that
// many samples (and one fewer rows), listed by its number in the piece as
// the real converter lists them.
function fakeExports(capacityBlocks) {
  const memory = {buffer: new ArrayBuffer(65536)};
  const input = 0, found = 32768, lines = 49152;
  let linesSize = 0;
  return {
    memory,
    piece_input_capacity: () => capacityBlocks * blockSize,
    piece_input: () => input,
    piece_recordings: () => found,
    piece_console: () => lines,
    piece_console_size: () => linesSize,
    list_piece(bytes) {
      const entries = new Uint32Array(memory.buffer, found);
      let count = 0, text = "";
      for (let block = 0; block * blockSize < bytes; block++) {
        const value = new Uint8Array(memory.buffer)[input + block * blockSize];
        if (value % 2 !== 0) continue;
        entries.set([block, value, value - 1], 3 * count++);
        text += `H${value},s,t\n`;
      }
      new Uint8Array(memory.buffer, lines).set(Buffer.from(text, "latin1"));
      linesSize = text.length;
      return count;
    },
  };
}

test("recordings past 4 GiB are listed at their own offsets, and a plot reads their own blocks", async () => {
  const sliceBlocks = 16;
  const size = 2 ** 33 + 64 * sliceBytes;
  // Slices at the start, ending at 4 GiB, at it, past it and past 8 GiB.
  for (const at of [0, 2 ** 32 - sliceBytes, 2 ** 32, 2 ** 32 + 7 * sliceBytes, 2 ** 33 + 3 * sliceBytes]) {
    const slice = bytesAt(at, at + sliceBlocks * blockSize);
    const listing = await listSlice(new Converter(fakeExports(5)), slice, at);
    const expected = [];
    for (let offset = at; offset < at + slice.length; offset += blockSize) {
      if (blockByte(offset) % 2 === 0) expected.push({offset, stated: blockByte(offset), rows: blockByte(offset) - 1});
    }
    const recordings = Array.from({length: listing.recordings.length / 3}, (_, i) => new ListedRecording(listing, i));
    assert.deepEqual(recordings.map((r) => ({offset: r.offset, stated: r.statedCount, rows: r.rowCount})), expected,
      `slice at ${at}`);
    recordings.forEach((r, i) => {
      assert.equal(r.header, `H${expected[i].stated}`);
      assert.deepEqual([...listing.stamps.subarray(2 * i * timeStampSize, 2 * (i + 1) * timeStampSize)],
        new Array(2 * timeStampSize).fill(expected[i].stated), `stamps of ${r.offset}`);
    });

    // The plot's request: the listed offsets, read from the file.
    const asked = [];
    const offsets = recordings.map((r) => r.offset);
    const blocks = new Uint8Array(await readBlocks(fakeFile(size, asked), offsets));
    offsets.forEach((offset, k) => {
      assert.deepEqual(blocks.subarray(k * blockSize, (k + 1) * blockSize), bytesAt(offset, offset + blockSize),
        `block at ${offset}`);
    });
    for (const [from, to] of asked) assert.ok(from >= at && to <= at + slice.length, `read ${from} to ${to}`);
  }
});
