import {test} from "node:test";
import assert from "node:assert/strict";
import {createPlotRequests} from "../src/plot_requests.js";

// Recordings as the list gives them: only their offsets are read.
const recording = (k) => ({offset: k * 256});
const chosen = (...ks) => ks.map(recording);

// Requests whose reads, sends, shows and clears are recorded; the reads wait
// until the test settles them, and the scheduled runs until it runs them.
function harness() {
  const scheduled = [];
  const reads = [];
  const sent = [];
  const shown = [];
  const failures = [];
  let clears = 0;
  const plots = createPlotRequests({
    read: (offsets, signal) => new Promise((resolve, reject) => {
      reads.push({offsets, signal, resolve: () => resolve(new ArrayBuffer(0)), reject});
    }),
    send: (id, offsets) => sent.push({id, offsets}),
    show: (items, recordings) => shown.push({items, recordings}),
    clear: () => { clears += 1; },
    fail: (error) => failures.push(error.message),
    schedule: (f) => scheduled.push(f),
  });
  const runScheduled = () => scheduled.splice(0).forEach((f) => f());
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  return {plots, scheduled, reads, sent, shown, failures, clears: () => clears, runScheduled, settle};
}

test("requests made in one event become one, for the last recordings asked; each takes a new id", async () => {
  const h = harness();
  h.plots.request(chosen(1));
  h.plots.request(chosen(1, 2));
  h.plots.request(chosen(4));
  assert.equal(h.plots.newest(), 3);
  assert.equal(h.scheduled.length, 1);
  h.runScheduled();
  assert.deepEqual(h.reads.map((r) => r.offsets), [[1024]]);
  h.reads[0].resolve();
  await h.settle();
  assert.deepEqual(h.sent, [{id: 3, offsets: [1024]}]);
  // The next event's request is a request of its own.
  h.plots.request(chosen(5));
  assert.equal(h.scheduled.length, 1);
});

test("a request overtaken while its blocks are read is aborted and never sent", async () => {
  const h = harness();
  h.plots.request(chosen(1));
  h.runScheduled();
  const first = h.reads[0];
  h.plots.request(chosen(2));
  assert.equal(first.signal.aborted, true);
  h.runScheduled();
  assert.equal(h.reads[1].signal.aborted, false);
  h.reads[1].resolve();
  first.resolve();  // the overtaken read ends last
  await h.settle();
  assert.deepEqual(h.sent, [{id: 2, offsets: [512]}]);
});

test("only the reply to the newest request is shown, with its recordings; every reply is counted", async () => {
  const h = harness();
  h.plots.request(chosen(1));
  h.runScheduled();
  h.reads[0].resolve();
  await h.settle();
  h.plots.request(chosen(2, 3));
  h.runScheduled();
  h.reads[1].resolve();
  await h.settle();
  // [reply id, shown]: the first request's reply comes late; the newest is
  // shown; a reply to the newest id while a newer one is still being read
  // is not.
  h.plots.receive({id: 1, recordings: ["one"]});
  assert.deepEqual(h.shown, []);
  h.plots.receive({id: 2, recordings: ["two", "three"]});
  assert.deepEqual(h.shown, [{items: ["two", "three"], recordings: chosen(2, 3)}]);
  h.plots.request(chosen(4));
  h.plots.receive({id: 2, recordings: ["again"]});
  assert.equal(h.shown.length, 1);
  assert.equal(h.plots.replies(), 3);
});

test("a request the worker could not make rows for fails its own plot, and an overtaken one's failure is dropped", async () => {
  const h = harness();
  h.plots.request(chosen(1));
  h.runScheduled();
  h.reads[0].resolve();
  await h.settle();
  h.plots.request(chosen(2));
  h.runScheduled();
  h.reads[1].resolve();
  await h.settle();
  h.plots.failed(1, new Error("overtaken"));
  assert.deepEqual(h.failures, []);
  h.plots.failed(2, new Error("no memory"));
  assert.deepEqual(h.failures, ["no memory"]);
  assert.equal(h.plots.replies(), 2);
  // The next request is read, sent and shown as before.
  h.plots.request(chosen(3));
  h.runScheduled();
  h.reads[2].resolve();
  await h.settle();
  h.plots.receive({id: 3, recordings: ["three"]});
  assert.deepEqual(h.shown, [{items: ["three"], recordings: chosen(3)}]);
});

test("a request of no recordings clears the plot and reads nothing", () => {
  const h = harness();
  h.plots.request(chosen(1));
  h.plots.request([]);
  h.runScheduled();
  assert.equal(h.reads.length, 0);
  assert.equal(h.clears(), 1);
});

test("a new file: the read under way is aborted, a request waiting reads nothing of it, and only the newest read's failure of the shown file is reported", async () => {
  const h = harness();
  h.plots.request(chosen(1));
  h.runScheduled();
  const lastFile = h.reads[0];
  h.plots.request(chosen(2));  // waits for the event to end
  h.plots.reset();
  assert.equal(lastFile.signal.aborted, true);
  h.runScheduled();
  assert.equal(h.reads.length, 1, "nothing read for the request made before the new file");
  assert.equal(h.clears(), 1);
  lastFile.reject(new Error("the last file"));
  await h.settle();
  assert.deepEqual(h.failures, []);
  // A reply to a request of the last file is not shown.
  h.plots.receive({id: 2, recordings: ["late"]});
  assert.deepEqual(h.shown, []);
  // Of the file shown, the newest request's failed read is reported; an
  // overtaken one's is not, since its message would replace the newer plot.
  h.plots.request(chosen(3));
  h.runScheduled();
  h.plots.request(chosen(4));
  h.reads[1].reject(new Error("overtaken"));
  await h.settle();
  assert.deepEqual(h.failures, []);
  h.runScheduled();
  h.reads[2].reject(new Error("unreadable"));
  await h.settle();
  assert.deepEqual(h.failures, ["unreadable"]);
});

test("a selection across files: one request a file under one id, shown once every file has answered", async () => {
  const h = harness();
  const of = (file, k) => ({file, offset: k * 256});
  const selection = [of("a/logger.bin", 0), of("b/logger.bin", 0), of("a/logger.bin", 2)];
  h.plots.request(selection);
  h.runScheduled();
  // Both files read together, each its own blocks.
  assert.deepEqual(h.reads.map((r) => r.offsets), [[0, 512], [0]]);
  h.reads[1].resolve();
  await h.settle();
  assert.deepEqual(h.sent, [], "nothing sent while a file is still read");
  h.reads[0].resolve();
  await h.settle();
  assert.deepEqual(h.sent, [{id: 1, offsets: [0, 512]}, {id: 1, offsets: [0]}]);
  h.plots.receive({id: 1, recordings: ["b0"]}, "b/logger.bin");
  h.plots.receive({id: 1, recordings: ["late"]}, "c/logger.bin");  // a file not asked
  assert.deepEqual(h.shown, []);
  h.plots.receive({id: 1, recordings: ["a0", "a2"]}, "a/logger.bin");
  assert.deepEqual(h.shown, [{items: ["a0", "a2", "b0"], recordings: [selection[0], selection[2], selection[1]]}]);

  // One file's read failing fails the plot; one file's worker failing its rows too, and the
  // other file's rows then make no plot.
  h.plots.request(selection);
  h.runScheduled();
  h.reads[2].reject(new Error("moved"));
  h.reads[3].resolve();
  await h.settle();
  assert.deepEqual(h.failures, ["moved"]);
  h.plots.request(selection.slice(0, 2));
  h.runScheduled();
  h.reads[4].resolve();
  h.reads[5].resolve();
  await h.settle();
  h.plots.failed(3, new Error("no memory"));
  h.plots.receive({id: 3, recordings: ["b0"]}, "b/logger.bin");
  assert.deepEqual(h.failures, ["moved", "no memory"]);
  assert.equal(h.shown.length, 1);
});
