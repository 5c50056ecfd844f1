import {test} from "node:test";
import assert from "node:assert/strict";
import {streamedCsv} from "../worker/csv_stream.js";
import {csvStreamBatchParts, csvStreamBatchSets, csvStreamPartBytes} from "../worker/csv_sink.js";
import {blobbedCsv} from "../worker/csv_blob.js";
import {postedCsv} from "../worker/csv_posted.js";
import {random} from "./helpers.js";

// Every promise job and immediate that is ready has run.
const settled = () => new Promise((resolve) => setImmediate(resolve));

// A stream's reader as a browser's Response.blob() may be: it keeps each
// part as given (no copy) and makes its Blob of them only when it resolves,
// so a part written again before then shows in the Blob. It reads a part a
// turn of the event loop, and resolves once the stream ends, or (`held`)
// only when release() is called.
class HoldingReader {
  constructor(stream, held) {
    this.reader = stream.getReader();
    this.parts = [];
    this.ended = false;
    this.held = held;
    this.blob = new Promise((resolve, reject) => {
      this.resolve = resolve;
      this.reject = reject;
    });
    this.readAll();
  }

  async readAll() {
    try {
      for (;;) {
        const {done, value} = await this.reader.read();
        if (done) break;
        this.parts.push(value);
        await settled();
      }
      this.ended = true;
      if (!this.held) this.release();
    } catch (error) {
      this.reject(error);
    }
  }

  release() { this.resolve(new Blob(this.parts)); }

  cancel(reason) {
    this.reader.cancel(reason);
    this.reject(reason);
  }
}

function readers(held = false) {
  const made = [];
  return {
    made,
    consume(stream) {
      made.push(new HoldingReader(stream, held));
      return made.at(-1).blob;
    },
  };
}

// Pieces of rows of random bytes, up to one part each, as the converter
// makes them.
function pieces(seed, count, most) {
  const next = random(seed);
  return Array.from({length: count}, () => Uint8Array.from({length: Math.floor(next() * (most + 1))},
    () => Math.floor(next() * 256)));
}

// The making's part: room() awaited for each piece's rows, then the piece
// added from the converter's one buffer (overwritten after); done() at the
// end.
async function make(sink, rows, takeWaiting = async () => false) {
  const converter = new Uint8Array(Math.max(...rows.map((piece) => piece.length), 1));
  for (const piece of rows) {
    await sink.room(piece.length, takeWaiting);
    converter.set(piece);
    sink.add(converter.subarray(0, piece.length));
    converter.fill(0xee);
  }
  return sink.done();
}

const bytesOf = async (blob) => new Uint8Array(await blob.arrayBuffer());
const joined = (rows) => Uint8Array.from(rows.flatMap((piece) => [...piece]));

test("logger.csv is the rows in order, a batch's buffers filled again only once its Blob is made", async () => {
  for (const [batchParts, batchSets, partBytes, warmed] of [[1, 2, 8, 0], [4, 3, 16, 12], [4, 2, 16, 3],
    [2, 2, 5, 1], [3, 3, 7, 2], [1, 2, 64, 4]]) {
    const what = `batches of ${batchParts} in ${batchSets} sets, ${partBytes} bytes a part`;
    const rows = pieces(batchParts * 100 + batchSets * 10 + partBytes, 60, partBytes);
    const buffers = Array.from({length: warmed}, () => new Uint8Array(partBytes).fill(1));
    const browser = readers();
    const sink = streamedCsv({buffers, partBytes, batchParts, batchSets, consume: browser.consume});
    const blob = await make(sink, rows);
    assert.deepEqual(await bytesOf(blob), joined(rows), what);
    const parts = browser.made.flatMap((reader) => reader.parts);
    assert.equal(parts.length, Math.ceil(joined(rows).length / partBytes), what);
    assert.ok(browser.made.every((reader, b) => reader.parts.length === batchParts || b === browser.made.length - 1),
      `${what}: full batches`);
    // The buffers are used again, not made fresh for every part.
    assert.equal(new Set(parts.map((part) => part.buffer)).size, Math.min(parts.length, batchParts * batchSets), what);
  }
  // Node's own Response.blob() keeps every chunk until the stream ends.
  const rows = pieces(7, 200, 32);
  const sink = streamedCsv({buffers: [], partBytes: 32, batchParts: 2, batchSets: 2,
    consume: (stream) => new Response(stream).blob()});
  assert.deepEqual(await bytesOf(await make(sink, rows)), joined(rows), "Response.blob()");
  for (const partBytes of [1, 7, 64]) {
    const rows = pieces(partBytes, 40, partBytes);
    assert.deepEqual(await bytesOf(await make(blobbedCsv(new Uint8Array(partBytes)), rows)), joined(rows),
      `Blobs of ${partBytes} bytes`);
  }
  for (const sink of [streamedCsv({buffers: [], partBytes: 4, batchParts: 1, batchSets: 2,
    consume: readers().consume}), blobbedCsv(new Uint8Array(4))]) {
    assert.equal((await make(sink, [])).size, 0, "no rows");
  }
});

test("the making waits for the Blobs of every batch whose buffers a piece's rows can fill, taking messages meanwhile", async () => {
  const browser = readers(true);
  const sink = streamedCsv({buffers: [], partBytes: 4, batchParts: 2, batchSets: 3, consume: browser.consume});
  let waiting = 0;  // messages that came while the making waits
  let taken = 0;
  const takeWaiting = async () => {
    taken += waiting;
    const any = waiting > 0;
    waiting = 0;
    return any;
  };
  let roomy = false;
  const room = (bytes) => {
    roomy = false;
    sink.room(bytes, takeWaiting).then(() => { roomy = true; });
  };
  const written = [];
  const add = (bytes) => {
    const rows = Uint8Array.from({length: bytes}, () => written.length % 251);
    written.push(...rows);
    sink.add(rows);
  };
  // Parts 0-1 are batch 0, 2-3 batch 1, 4-5 batch 2; parts 6-7 (batch 3)
  // are filled in batch 0's buffers and 8-9 (batch 4) in batch 1's.
  for (const bytes of [4, 4, 4, 4, 4, 2]) {
    room(bytes);
    await settled();
    assert.ok(roomy, `${written.length} bytes written: a set not yet used`);
    add(bytes);
  }
  // 12 bytes from the middle of part 5 run into part 8.
  room(12);
  await settled();
  assert.ok(!roomy, "parts 6-8 wait for batches 0 and 1");
  waiting = 1;
  sink.wake();
  await settled();
  assert.deepEqual([taken, roomy], [1, false], "a message taken at once");
  assert.equal(browser.made[0].ended, true, "batch 0 read whole");
  browser.made[0].release();
  await settled();
  assert.ok(!roomy, "part 8 waits for batch 1 once batch 0 is stored");
  browser.made[1].release();
  await settled();
  assert.ok(roomy, "batches 0 and 1 stored");
  add(12);
  // 24 bytes from the middle of part 8 would reach part 14 (batch 7),
  // filled in the buffers of batch 4, the one being filled: never stored
  // while unfilled.
  await assert.rejects(sink.room(24, takeWaiting), /more than logger.csv's parts can take at once/);
  const done = sink.done();
  await settled();
  for (const reader of browser.made.slice(2)) reader.release();
  assert.deepEqual([...await bytesOf(await done)], written);
});

// A browser as Chromium is: it stores one stream at a time, in the order
// they came, reading a part a turn of the event loop and keeping each as
// given (no copy) until it makes the stream's Blob, `late` turns after the
// stream ended.
function storingOneAtATime(late) {
  let previous = Promise.resolve();
  return (stream) => {
    const reader = stream.getReader();
    const blob = previous.then(async () => {
      const parts = [];
      for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        parts.push(value);
        await settled();
      }
      for (let turn = 0; turn < late; turn++) await settled();
      return new Blob(parts);
    });
    previous = blob.catch(() => {});
    return blob;
  };
}

test("pieces of 256 full recordings' rows, over a part each, go whole into logger.csv of 1 MiB parts", async () => {
  // 256 full recordings make 1.4-1.9 MiB of rows: up to three parts of the
  // batches a piece is added to, the third maybe in buffers whose batch the
  // browser is still storing.
  const next = random(43);
  const sizes = Array.from({length: 70}, () => Math.floor((1.4 + 0.5 * next()) * 1024 * 1024));
  // Every 4-byte word of the rows tells its piece and place, so that a part
  // written over shows wherever it lands.
  const fill = (rows, piece) => {
    const words = new Uint32Array(rows.buffer, 0, rows.length >> 2);
    for (let i = 0; i < words.length; i++) words[i] = piece * 0x100000 + i;
    rows.fill(piece & 0xff, words.length * 4);
  };
  const converter = new Uint8Array(Math.max(...sizes));
  for (const late of [0, 3]) {
    const sink = streamedCsv({buffers: [], partBytes: csvStreamPartBytes, batchParts: csvStreamBatchParts,
      batchSets: csvStreamBatchSets, consume: storingOneAtATime(late)});
    for (const [piece, size] of sizes.entries()) {
      await sink.room(size, async () => false);
      fill(converter, piece);
      sink.add(converter.subarray(0, size));
      converter.fill(0xee);
    }
    const csv = await bytesOf(await sink.done());
    assert.equal(csv.length, sizes.reduce((sum, size) => sum + size, 0), `Blobs ${late} turns late`);
    let at = 0;
    let wrong = 0;
    for (const [piece, size] of sizes.entries()) {
      fill(converter, piece);
      if (Buffer.compare(csv.subarray(at, at + size), converter.subarray(0, size)) !== 0) {
        for (let i = 0; i < size; i++) wrong += csv[at + i] !== converter[i];
      }
      at += size;
    }
    assert.equal(wrong, 0, `bytes written over, with Blobs ${late} turns late`);
  }
});

test("a stream the browser gives up takes no more parts, and the making ends in the browser's error", async () => {
  const refused = new Error("There is no room left to store the file.");
  for (const {what, before, fail} of [
    {what: "cancelled while the making waits for room", before: (sink) => {
      sink.add(new Uint8Array(16));
      return {waiting: sink.room(4, async () => false)};
    }, fail: (reader) => reader.cancel(refused)},
    {what: "cancelled with its batch still open", before: (sink) => {
      sink.add(new Uint8Array(4));
    }, fail: (reader) => reader.cancel(refused)},
    {what: "its Blob failed while done() waits", before: (sink) => {
      sink.add(new Uint8Array(4));
      return {waiting: sink.done()};
    }, fail: (reader) => reader.reject(refused)},
  ]) {
    const browser = readers(true);
    const sink = streamedCsv({buffers: [], partBytes: 4, batchParts: 2, batchSets: 2, consume: browser.consume});
    const {waiting} = await before(sink) ?? {};
    waiting?.catch(() => {});
    await settled();
    const [reader] = browser.made;
    const given = reader.parts.length;
    fail(reader);
    if (waiting) await assert.rejects(waiting, refused, what);
    assert.throws(() => sink.add(new Uint8Array(1)), refused, what);
    await assert.rejects(sink.room(1, async () => false), refused, what);
    await assert.rejects(sink.done(), refused, what);
    sink.stop();
    assert.equal(reader.parts.length, given, what);
  }
});

test("logger.csv going to disk: the parts posted are the rows in order, never more than a few unwritten", async () => {
  const partBytes = 1024;
  const mostUnwritten = 4;
  // Pieces up to 1.9 parts, as 256 full recordings are of a part of 1 MiB.
  const rows = pieces(7, 300, Math.floor(1.9 * partBytes));
  const sent = [];
  let sink = null;
  let most = 0;
  sink = postedCsv({partBytes, mostUnwritten, send: (bytes) => {
    sent.push(bytes);
    most = Math.max(most, sent.length - written);
  }});
  // The page writes a part a few turns after it was posted. It gives up
  // after many turns with nothing to write, so that a sink that never
  // completes fails the test (its promise left pending) instead of spinning.
  let written = 0;
  const disk = [];
  const writing = (async () => {
    for (let idle = 0; idle < 10000;) {
      await settled();
      if (written < sent.length) {
        disk.push(sent[written]);
        written += 1;
        sink.written();
        idle = 0;
      } else if (finished) {
        return;
      } else {
        idle += 1;
      }
    }
  })();
  let finished = false;
  const done = make(sink, rows);
  assert.equal(await done, null, "no Blob: the rows are on disk");
  finished = true;
  await writing;
  assert.ok(most <= mostUnwritten, `${most} parts posted and not written`);
  assert.ok(sent.slice(0, -1).every((part) => part.length === partBytes));
  // Each part a copy: the sink's buffer is filled again at once.
  assert.equal(new Set(sent.map((part) => part.buffer)).size, sent.length);
  assert.deepEqual(Buffer.concat(disk), Buffer.concat(rows));
});
