import {test} from "node:test";
import assert from "node:assert/strict";
import {createSession, slicesAhead, slicesUnmade, spareDelayMs, readListedBlocks, FileChanged, RowsFailed}
  from "../src/session.js";
import {sliceBytes} from "../src/reading.js";
import {slicesListedAhead} from "../worker/scheduler.js";

// A worker that keeps what it is given; the test answers for it.
class FakeWorker {
  constructor() {
    this.posted = [];
    this.terminated = false;
  }

  postMessage(message) {
    this.posted.push(message);
  }

  terminate() {
    this.terminated = true;
  }

  answer(data) {
    this.onmessage({data});
  }

  lists() {
    return this.posted.filter((m) => m.type === "list");
  }
}

// A chosen file of `slices` slices (its bytes are not looked at); a read of
// the slice at `badAt` fails.
// `gate`, when given, is a promise each read waits for.
function fakeFile(slices, {name = "logger.bin", badAt = -1, gate = null} = {}) {
  const file = {
    name,
    size: Math.round((slices - 0.5) * sliceBytes),
    reads: 0,
    slice: (at) => ({arrayBuffer: async () => {
      file.reads += 1;
      await gate;
      if (at === badAt) throw new Error("gone");
      return new ArrayBuffer(8);
    }}),
  };
  // Read whole, as a File is read when it is one slice.
  file.arrayBuffer = () => file.slice(0).arrayBuffer();
  return file;
}

// The reads and the page's waits run out.
async function settle() {
  for (let i = 0; i < 30; i++) await new Promise((resolve) => setImmediate(resolve));
}

function harness() {
  const workers = [];
  const events = [];
  const timers = [];
  const session = createSession({
    startWorker: () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    },
    started: (file) => events.push(["started", file.name]),
    progress: (bytes) => events.push(["progress", bytes]),
    listed: (message) => events.push(["listed", message.done]),
    allListed: (file) => events.push(["allListed", file.name]),
    finished: (csv) => events.push(["finished", csv]),
    failed: (text) => events.push(["failed", text]),
    rows: (message) => events.push(["rows", message.id]),
    rowsFailed: (id, error) => events.push(["rowsFailed", id, error instanceof RowsFailed && error.message]),
    later: (f, ms) => timers.push({f, ms}),
  });
  // The worker's answer to slice `k`'s listing, and to its making.
  const listed = (worker, k) => worker.answer({type: "listed", conversion: session.number(), done: (k + 1) * sliceBytes,
    recordings: new Float64Array(0)});
  const made = (worker, k) => worker.answer({type: "made", conversion: session.number(), done: (k + 1) * sliceBytes});
  const names = () => events.map(([name]) => name);
  return {session, workers, events, timers, listed, made, names};
}

test("a worker is started ahead and warms up; the first file takes it, and the next spare comes once a file is done", async () => {
  const {session, workers, timers, listed, events} = harness();
  assert.equal(workers.length, 1);
  assert.deepEqual(workers[0].posted, [{type: "load"}]);
  assert.equal(session.spareWarmed(), false);
  workers[0].answer({type: "warmed"});
  assert.equal(session.spareWarmed(), true);
  session.start(fakeFile(1));
  await settle();
  assert.equal(workers.length, 1, "the spare converts the file");
  assert.equal(session.spareWarmed(), false);
  listed(workers[0], 0);
  await settle();
  const csv = {size: 3};
  workers[0].answer({type: "done", conversion: 1, csv});
  await settle();
  assert.deepEqual(events.at(-1), ["finished", csv]);
  assert.equal(session.csv(), csv);
  assert.deepEqual(timers.map((t) => t.ms), [spareDelayMs]);
  timers[0].f();
  assert.equal(workers.length, 2);
  workers[1].answer({type: "warmed"});
  assert.equal(session.spareWarmed(), true);
  session.start(fakeFile(1, {name: "next.bin"}));
  assert.equal(workers[0].terminated, true);
  assert.equal(workers.length, 2, "the next file takes the new spare");
});

test("slices go to the worker at most two ahead of its listing, in file order, and logger.csv's progress follows once all are listed", async () => {
  const {session, workers, events, listed, made, names} = harness();
  const worker = workers[0];
  const file = fakeFile(5);
  session.start(file);
  await settle();
  assert.deepEqual(events[0], ["started", "logger.bin"]);
  for (let k = 0; k < 5; k++) {
    assert.equal(worker.lists().length, Math.min(k + slicesAhead, 5), `after ${k} listed`);
    // Made before the file is listed: not shown as progress yet.
    if (k === 1) made(worker, 0);
    listed(worker, k);
    await settle();
  }
  const lists = worker.lists();
  assert.deepEqual(lists.map((m) => m.at), [0, 1, 2, 3, 4].map((k) => k * sliceBytes));
  assert.deepEqual(lists.map((m) => m.last), [false, false, false, false, true]);
  assert.ok(lists.every((m) => m.conversion === 1 && m.bytes instanceof ArrayBuffer));
  // The listing's progress with each slice, then logger.csv's from where it is.
  assert.deepEqual(events.filter(([name]) => name === "progress").map(([, bytes]) => bytes),
    [1, 2, 3, 4, 5, 1].map((k) => k * sliceBytes));
  assert.equal(names().filter((n) => n === "listed").length, 5);
  assert.equal(names().at(-1), "allListed");
  made(worker, 1);
  assert.deepEqual(events.at(-1), ["progress", 2 * sliceBytes]);
  assert.equal(session.csv(), null);
  assert.equal(session.file(), file);
});

test("no more than slicesUnmade slices wait to be made", async () => {
  const {session, workers, listed, made} = harness();
  const worker = workers[0];
  session.start(fakeFile(slicesUnmade + 6));
  // Every listing answered at once, none made: the slices stop at the bound.
  for (let answered = 0; ;) {
    await settle();
    const given = worker.lists().length;
    if (given === answered) break;
    for (; answered < given; answered++) listed(worker, answered);
  }
  assert.equal(worker.lists().length, slicesUnmade);
  made(worker, 0);
  await settle();
  assert.equal(worker.lists().length, slicesUnmade + 1);
});

test("a new file ends the last one's worker, and answers about the last file are dropped", async () => {
  const {session, workers, events, listed, names} = harness();
  const replaced = fakeFile(5, {name: "first.bin"});
  session.start(replaced);
  await settle();
  const first = workers[0];
  const read = replaced.reads;
  session.start(fakeFile(3, {name: "second.bin"}));
  await settle();
  assert.equal(first.terminated, true);
  assert.equal(replaced.reads, read, "the last file is read no further");
  const second = workers[1];
  assert.equal(session.number(), 2);
  assert.equal(first.lists().length, slicesAhead, "nothing more given to the ended worker");
  assert.ok(second.lists().every((m) => m.conversion === 2));
  const before = events.length;
  for (const type of ["listed", "made", "rows", "error"]) {
    first.answer({type, conversion: 1, done: 1, id: 1, message: "late", recordings: new Float64Array(0)});
  }
  first.answer({type: "done", conversion: 1, csv: {size: 1}});
  assert.equal(events.length, before);
  second.answer({type: "rows", conversion: 2, id: 7});
  assert.deepEqual(events.at(-1), ["rows", 7]);
  for (let k = 0; k < 3; k++) {
    listed(second, k);
    await settle();
  }
  assert.equal(names().at(-1), "allListed");
  session.requestRows(9, [0, 256], new ArrayBuffer(512));
  assert.deepEqual(second.posted.at(-1).type, "rows");
  assert.deepEqual([second.posted.at(-1).conversion, second.posted.at(-1).id], [2, 9]);
});

test("a file replaced while a slice of it is read is read no further, and that slice is not given over", async () => {
  const {session, workers} = harness();
  let open;
  const replaced = fakeFile(4, {gate: new Promise((resolve) => { open = resolve; })});
  session.start(replaced);
  await settle();
  assert.equal(replaced.reads, 1);
  session.start(fakeFile(1));
  open();
  await settle();
  assert.equal(replaced.reads, 1);
  assert.equal(workers[0].lists().length, 0);
});

test("a failure stops the file, while it is listed or made: the worker's error, the worker ending unasked, the page's own", async () => {
  const cases = [
    ["the worker's error", (h) => h.workers[0].answer({type: "error", conversion: 1, message: "no memory"}),
      "The file could not be converted: no memory"],
    ["the worker ended", (h) => h.workers[0].onerror({message: ""}), "The converter stopped: the browser ended it"],
    ["the page's own", (h) => h.session.fail("The file could not be read: x"), "The file could not be read: x"],
  ];
  for (const [name, failure, text] of cases) {
    for (const listedFirst of [0, 3]) {
      const h = harness();
      h.session.start(fakeFile(3));
      for (let k = 0; k < listedFirst; k++) {
        await settle();
        h.listed(h.workers[0], k);
      }
      await settle();
      const given = h.workers[0].lists().length;
      failure(h);
      assert.deepEqual(h.events.at(-1), ["failed", text], name);
      for (let k = listedFirst; k < given; k++) h.listed(h.workers[0], k);
      h.workers[0].answer({type: "done", conversion: 1, csv: {size: 1}});
      await settle();
      assert.equal(h.workers[0].lists().length, given, `${name}: no slice given after it`);
      assert.ok(!h.names().includes("finished"), `${name}, ${listedFirst} listed first`);
      assert.equal(h.names().includes("allListed"), listedFirst === 3, name);
      assert.equal(h.session.csv(), null);
    }
  }
  const h = harness();
  h.session.start(fakeFile(3, {badAt: sliceBytes}));
  await settle();
  assert.deepEqual(h.events.at(-1), ["failed", "The file could not be read: gone"]);
});

test("a rows request the worker could not answer fails only its plot: the file goes on to logger.csv", async () => {
  const h = harness();
  h.session.start(fakeFile(1));
  await settle();
  h.session.requestRows(7, [0], new ArrayBuffer(256));
  assert.deepEqual(h.workers[0].posted.at(-1), {type: "rows", conversion: 1, id: 7, offsets: [0],
    blocks: h.workers[0].posted.at(-1).blocks});
  h.workers[0].answer({type: "rows-failed", conversion: 1, id: 7, message: "no memory"});
  h.workers[0].answer({type: "rows-failed", conversion: 0, id: 8, message: "an older file's"});
  assert.deepEqual(h.events.at(-1), ["rowsFailed", 7, "no memory"]);
  h.listed(h.workers[0], 0);
  await settle();
  h.workers[0].answer({type: "done", conversion: 1, csv: {size: 1}});
  await settle();
  assert.deepEqual(h.names().filter((name) => name !== "progress"),
    ["started", "rowsFailed", "listed", "allListed", "finished"]);
});

test("a spare that ends unasked is dropped: the next file starts a worker of its own", async () => {
  const {session, workers} = harness();
  workers[0].onerror({message: "out of memory"});
  session.start(fakeFile(1));
  await settle();
  assert.equal(workers.length, 2);
  assert.equal(workers[0].lists().length, 0);
  assert.equal(workers[1].lists().length, 1);
});

test("the page gives the worker at least as many slices ahead of the making as it waits for to begin", () => {
  // Fewer, and the page would wait for slices made while the worker waited
  // for slices listed: neither would go on.
  assert.ok(slicesUnmade >= slicesListedAhead, `${slicesUnmade} >= ${slicesListedAhead}`);
});

test("a plot's blocks of a file changed since it was listed are refused as that, other read failures are not", async () => {
  // Blocks whose first byte is their number; a recording listed holds its
  // block while that byte is still its number.
  const listedAs = {size: 8 * 256, lastModified: 1000};
  const recordings = [2, 5].map((k) => ({offset: k * 256, heldBy: (block) => block[0] === k}));
  const file = ({size = listedAs.size, lastModified = listedAs.lastModified, refused = null, first = (k) => k} = {}) => ({
    name: "logger.bin", size, lastModified,
    slice: (from, to) => ({arrayBuffer: async () => {
      if (refused) throw new DOMException("refused", refused);
      const bytes = new Uint8Array(to - from);
      for (let at = 0; at < bytes.length; at += 256) bytes[at] = first((from + at) / 256);
      return bytes.buffer;
    }}),
  });
  assert.deepEqual([...new Uint8Array(await readListedBlocks(file(), listedAs, recordings))].filter((b) => b), [2, 5]);
  const changed = {
    "another size": file({size: 9 * 256}),
    "another time": file({lastModified: 2000}),
    "a read refused as NotReadableError": file({refused: "NotReadableError"}),
    "other blocks where the recordings were": file({first: (k) => (k === 5 ? 0 : k)}),
  };
  for (const [name, f] of Object.entries(changed)) {
    await assert.rejects(readListedBlocks(f, listedAs, recordings), (error) => error instanceof FileChanged &&
      error.message === "logger.bin changed since it was read: choose it again.", name);
  }
  await assert.rejects(readListedBlocks(file({refused: "NotFoundError"}), listedAs, recordings),
    (error) => !(error instanceof FileChanged) && error.name === "NotFoundError", "a file moved away");
  // A plot overtaken: its read stops, and its abort is what it fails with.
  await assert.rejects(readListedBlocks(file(), listedAs, recordings, AbortSignal.abort()),
    (error) => error.name === "AbortError", "aborted");
});
