import {test} from "node:test";
import assert from "node:assert/strict";
import {streamedCsv} from "../worker/csv_stream.js";
import {blobbedCsv} from "../worker/csv_blob.js";
import {random} from "./helpers.js";

// Every promise job and immediate that is ready has run.
const settled = () => new Promise((resolve) => setImmediate(resolve));

// A stream's reader as a browser's Response.blob() may be: it keeps each
// part as given (no copy) and makes its Blob of them only at the end, so a
// part written again after it was given shows in the Blob. It reads by
// itself (`pace`: "eager", or "slow", a part a turn of the event loop) or,
// with "asked", only when read() is called.
class HoldingReader {
  constructor(stream, pace) {
    this.reader = stream.getReader();
    this.parts = [];
    this.blob = new Promise((resolve, reject) => {
      this.resolve = resolve;
      this.reject = reject;
    });
    if (pace !== "asked") this.readAll(pace === "slow");
  }

  async read() {
    const {done, value} = await this.reader.read();
    if (done) this.resolve(new Blob(this.parts));
    else this.parts.push(value);
    return !done;
  }

  async readAll(slow) {
    try {
      while (await this.read()) if (slow) await settled();
    } catch (error) {
      this.reject(error);
    }
  }

  cancel(reason) {
    this.reader.cancel(reason);
    this.reject(reason);
  }
}

function readers(pace) {
  const made = [];
  return {
    made,
    consume(stream) {
      made.push(new HoldingReader(stream, pace));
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

test("logger.csv is the rows in order, each streamed part in a buffer of its own, given over", async () => {
  for (const [streams, partsAhead, partBytes, warmed, pace] of [[1, 1, 8, 0, "eager"], [2, 4, 16, 8, "eager"],
    [2, 4, 16, 8, "slow"], [2, 2, 5, 1, "slow"], [3, 3, 7, 2, "eager"], [1, 4, 64, 4, "slow"]]) {
    const what = `${streams} streams, ${partsAhead} parts ahead, ${partBytes} bytes a part, ${pace}`;
    const rows = pieces(streams * 100 + partBytes, 60, partBytes);
    const buffers = Array.from({length: warmed}, () => new Uint8Array(partBytes).fill(1));
    const browser = readers(pace);
    const sink = streamedCsv({buffers, partBytes, partsAhead, streams, consume: browser.consume});
    const blob = await make(sink, rows);
    assert.deepEqual(await bytesOf(blob), joined(rows), what);
    const parts = browser.made.flatMap((reader) => reader.parts);
    assert.equal(parts.length, Math.ceil(joined(rows).length / partBytes), what);
    assert.equal(new Set(parts.map((part) => part.buffer)).size, parts.length, `${what}: a buffer each`);
    // Handed over: the stream took the buffer, the worker's is detached.
    for (const buffer of buffers) assert.equal(buffer.byteLength, 0, `${what}: a warmed buffer used`);
  }
  for (const partBytes of [1, 7, 64]) {
    const rows = pieces(partBytes, 40, partBytes);
    assert.deepEqual(await bytesOf(await make(blobbedCsv(new Uint8Array(partBytes)), rows)), joined(rows),
      `Blobs of ${partBytes} bytes`);
  }
  for (const sink of [streamedCsv({buffers: [], partBytes: 4, partsAhead: 1, streams: 2, consume: readers("eager").consume}),
    blobbedCsv(new Uint8Array(4))]) {
    assert.equal((await make(sink, [])).size, 0, "no rows");
  }
});

test("the making waits for its stream to ask, taking messages meanwhile", async () => {
  const browser = readers("asked");
  const sink = streamedCsv({buffers: [], partBytes: 4, partsAhead: 3, streams: 1, consume: browser.consume});
  const [reader] = browser.made;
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
  // rows may run into it.
  sink.add(new Uint8Array(4));
  room();
  await settled();
  assert.ok(roomy, "parts 1 and 2 are among the first three");
  sink.add(new Uint8Array(4));
  room();
  await settled();
  assert.ok(!roomy, "part 3 waits for three parts asked for");
  waiting = 1;
  sink.wake();
  await settled();
  assert.deepEqual([taken, roomy], [1, false], "a message taken at once");
  await reader.read();
  await reader.read();
  await settled();
  assert.ok(!roomy, "asked for two");
  reader.read();
  await settled();
  assert.ok(roomy, "asked for three");
  assert.equal(reader.parts.length, 2);
});

test("a stream the browser gives up takes no more parts, and the making ends in the browser's error", async () => {
  const refused = new Error("There is no room left to store the file.");
  for (const {what, before, fail} of [
    {what: "cancelled while the making waits for room", before: (sink) => {
      sink.add(new Uint8Array(8));
      return {waiting: sink.room(async () => false)};
    }, fail: (reader) => reader.cancel(refused)},
    // It asked for a part before one was made: the last part, given in
    // done(), is not handed to it.
    {what: "cancelled with a part asked for", before: async (sink, reader) => {
      reader.read();
      await settled();
      sink.add(new Uint8Array(3));
    }, fail: (reader) => reader.cancel(refused)},
    {what: "its Blob failed while done() waits", before: (sink) => {
      sink.add(new Uint8Array(4));
      return {waiting: sink.done()};
    }, fail: (reader) => reader.reject(refused)},
  ]) {
    const browser = readers("asked");
    const sink = streamedCsv({buffers: [], partBytes: 4, partsAhead: 1, streams: 1, consume: browser.consume});
    const [reader] = browser.made;
    const {waiting} = await before(sink, reader) ?? {};
    waiting?.catch(() => {});
    await settled();
    fail(reader);
    if (waiting) await assert.rejects(waiting, refused, what);
    assert.throws(() => sink.add(new Uint8Array(1)), refused, what);
    await assert.rejects(sink.room(async () => false), refused, what);
    await assert.rejects(sink.done(), refused, what);
    sink.stop();
    assert.equal(reader.parts.length, 0, what);
  }
});
