import {test} from "node:test";
import assert from "node:assert/strict";
import {streamedCsv} from "../worker/csv_stream.js";
import {blobbedCsv} from "../worker/csv_blob.js";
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

// The making's part: each piece added from the converter's one buffer
// (overwritten after), then room() awaited; done() at the end.
async function make(sink, rows, takeWaiting = async () => false) {
  const converter = new Uint8Array(Math.max(...rows.map((piece) => piece.length), 1));
  for (const piece of rows) {
    converter.set(piece);
    sink.add(converter.subarray(0, piece.length));
    converter.fill(0xee);
    await sink.room(takeWaiting);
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

test("the making waits for the Blob of the batch whose buffers come next, taking messages meanwhile", async () => {
  const browser = readers(true);
  const sink = streamedCsv({buffers: [], partBytes: 4, batchParts: 2, batchSets: 2, consume: browser.consume});
  let waiting = 0;  // messages that came while the making waits
  let taken = 0;
  const takeWaiting = async () => {
    taken += waiting;
    const any = waiting > 0;
    waiting = 0;
    return any;
  };
  let roomy = false;
  const room = () => {
    roomy = false;
    sink.room(takeWaiting).then(() => { roomy = true; });
  };
  // room() makes sure of the part after the one being filled: a piece's
  // rows may run into it. Parts 0-1 are batch 0, 2-3 batch 1, and part 4
  // (batch 2) is filled in batch 0's buffers.
  for (let part = 0; part < 2; part++) {
    sink.add(new Uint8Array(4).fill(part));
    room();
    await settled();
    assert.ok(roomy, `part ${part + 2} in a set not yet used`);
  }
  sink.add(new Uint8Array(4).fill(2));
  room();
  await settled();
  assert.ok(!roomy, "part 4 waits for batch 0's Blob");
  waiting = 1;
  sink.wake();
  await settled();
  assert.deepEqual([taken, roomy], [1, false], "a message taken at once");
  assert.equal(browser.made[0].ended, true, "batch 0 read whole");
  browser.made[0].release();
  await settled();
  assert.ok(roomy, "batch 0 stored");
  sink.add(new Uint8Array(4).fill(3));
  sink.add(new Uint8Array(4).fill(4));
  const done = sink.done();
  await settled();
  browser.made[1].release();
  browser.made[2].release();
  assert.deepEqual([...await bytesOf(await done)], [0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4]);
});

test("a stream the browser gives up takes no more parts, and the making ends in the browser's error", async () => {
  const refused = new Error("There is no room left to store the file.");
  for (const {what, before, fail} of [
    {what: "cancelled while the making waits for room", before: (sink) => {
      sink.add(new Uint8Array(16));
      return {waiting: sink.room(async () => false)};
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
    await assert.rejects(sink.room(async () => false), refused, what);
    await assert.rejects(sink.done(), refused, what);
    sink.stop();
    assert.equal(reader.parts.length, given, what);
  }
});
