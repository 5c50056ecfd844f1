import {test} from "node:test";
import assert from "node:assert/strict";
import {ListedRecording, numberRows, blocksAsListed} from "../src/listing.js";
import {stamp, rawStamp, coreSeconds} from "./helpers.js";
import {readBlocks, sliceBytes, blockSize} from "../src/reading.js";
import {timeStampSize, startStampOffset, stopStampOffset, sampleCountOffset} from "../src/block_layout.js";
import {Converter} from "../worker/converter.js";
import {listSlice, pieceRowsBounds, rowMostBytes} from "../worker/listing.js";

// A slice's listing as the worker sends it: three numbers, two stamps, their
// dates as the page's converter reads them and a console line for each
// recording.
function listing(entries) {
  const text = entries.map((e) => `${e.line}\n`).join("");
  const lineEnds = [];
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) lineEnds.push(at);
  return {
    recordings: new Float64Array(entries.flatMap((e) => [e.offset, e.stated, e.rows])),
    stamps: new Uint8Array(entries.flatMap((e) => [...e.start, ...e.stop])),
    stampSeconds: new Float64Array(entries.flatMap((e) => [e.start, e.stop].map((s) => coreSeconds(s) ?? NaN))),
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

test("a recording's first row in logger.csv follows every row of the recordings before it, across slices", () => {
  const line = "L,1/1/1 0:0:0,1/1/1 0:0:1";
  const entry = (rows) => ({line, offset: 0, stated: rows, rows, start: stamp(1, 1, 1, 0, 0, 0), stop: stamp(1, 1, 1, 0, 0, 1)});
  // Rows of each slice's recordings; a recording without rows takes none.
  const slices = [[3, 0, 224], [5], [0, 1]];
  const firstRows = [[1, 4, 4], [228], [233, 233]];
  let rows = 0;
  slices.forEach((counts, k) => {
    const message = listing(counts.map(entry));
    rows = numberRows(message, rows);
    assert.deepEqual(counts.map((_, i) => new ListedRecording(message, i).firstRow), firstRows[k], `slice ${k}`);
  });
  assert.equal(rows, 233);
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
// Its stamps' seconds are the block's value and its negative.
function fakeExports(capacityBlocks) {
  const memory = {buffer: new ArrayBuffer(65536)};
  const input = 0, seconds = 16384, found = 32768, lines = 49152;
  let linesSize = 0;
  return {
    memory,
    piece_input_capacity: () => capacityBlocks * blockSize,
    piece_input: () => input,
    piece_recordings: () => found,
    piece_stamp_seconds: () => seconds,
    piece_console: () => lines,
    piece_console_size: () => linesSize,
    list_piece(bytes) {
      const entries = new Uint32Array(memory.buffer, found);
      let count = 0, text = "";
      for (let block = 0; block * blockSize < bytes; block++) {
        const value = new Uint8Array(memory.buffer)[input + block * blockSize];
        if (value % 2 !== 0) continue;
        new Float64Array(memory.buffer, seconds).set([value, -value], 2 * count);
        entries.set([block, value, value - 1], 3 * count++);
        text += `H${value},s,t\n`;
      }
      new Uint8Array(memory.buffer, lines).set(Buffer.from(text, "latin1"));
      linesSize = text.length;
      return count;
    },
  };
}

test("recordings past 4 GiB are listed at their own offsets, with the most rows of each piece, and a plot reads their own blocks", async () => {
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
      assert.deepEqual([r.startSeconds, r.stopSeconds], [expected[i].stated, -expected[i].stated],
        `stamps' seconds of ${r.offset}`);
    });
    // logger.csv makes room for each piece of 5 blocks (the last of one) by
    // its recordings' rows.
    const most = new Array(4).fill(0);
    for (const {offset, rows} of expected) most[Math.floor((offset - at) / (5 * blockSize))] += rows * rowMostBytes;
    assert.deepEqual([...pieceRowsBounds(listing.recordings, at, slice.length, 5 * blockSize)], most, `slice at ${at}`);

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

test("blocks read for a plot are the recordings listed only while the file is unchanged", () => {
  // Two recordings as the worker lists them: a control byte in a header is
  // listed as "?", a byte past 127 as its Latin-1 character.
  const start = stamp(14, 1, 13, 9, 30, 5);
  const stop = stamp(14, 1, 13, 9, 31, 4);
  const block = (header, count) => {
    const bytes = new Uint8Array(blockSize);
    bytes.set(header);
    bytes.set(start, startStampOffset);
    bytes.set(stop, stopStampOffset);
    bytes[sampleCountOffset] = count;
    return bytes;
  };
  const headers = [[..."LoggeAB"].map((c) => c.charCodeAt(0)).concat([0x01, 0x43, 0x7f, 0xe9, 0x47, 0x48]),
    [..."LoggeNIGHT-01"].map((c) => c.charCodeAt(0))];
  const message = listing([
    {line: "LoggeAB?C?\u00e9GH,14/1/13 9:30:5,14/1/13 9:31:4", offset: 0, stated: 3, rows: 3, start, stop},
    {line: "LoggeNIGHT-01,14/1/13 9:30:5,14/1/13 9:31:4", offset: 4096, stated: 230, rows: 224, start, stop},
  ]);
  const recordings = [0, 1].map((i) => new ListedRecording(message, i));
  const blocks = () => {
    const bytes = new Uint8Array(2 * blockSize);
    bytes.set(block(headers[0], 3));
    bytes.set(block(headers[1], 230), blockSize);
    bytes.fill(9, blockSize + 40, blockSize + 60);  // samples are not listed
    return bytes;
  };
  assert.ok(blocksAsListed(blocks().buffer, recordings));
  assert.ok(blocksAsListed(blocks().slice(blockSize).buffer, recordings.slice(1)));
  assert.ok(!blocksAsListed(blocks().buffer, [...recordings].reverse()), "read in another order");
  assert.ok(!blocksAsListed(blocks().slice(blockSize).buffer, recordings), "fewer blocks than recordings");
  // Each change of a listed byte of the second block, and of the first's header.
  const changes = {
    "no longer a recording": (b) => { b[blockSize] = 0x6c; },
    "header text cut short": (b) => { b[blockSize + 9] = 0; },
    "header not ended by a zero": (b) => { b[blockSize + 13] = 0x20; },
    "another header": (b) => { b[blockSize + 12] = 0x32; },
    "a control byte for a listed character": (b) => { b[11] = 0x02; },
    "a character for a listed control byte": (b) => { b[7] = 0x41; },
    "another start": (b) => { b[blockSize + startStampOffset + 2] ^= 1; },
    "another stop": (b) => { b[blockSize + stopStampOffset + 6] ^= 1; },
    "another stated count": (b) => { b[blockSize + sampleCountOffset] = 224; },
    "zeros": (b) => { b.fill(0); },
  };
  for (const [name, change] of Object.entries(changes)) {
    const bytes = blocks();
    change(bytes);
    assert.ok(!blocksAsListed(bytes.buffer, recordings), name);
  }
});
