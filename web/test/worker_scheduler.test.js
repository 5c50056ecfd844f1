import {test} from "node:test";
import assert from "node:assert/strict";
import {createScheduler, slicesListedAhead} from "../worker/scheduler.js";

// Every promise job and immediate that is ready has run.
const settled = () => new Promise((resolve) => setImmediate(resolve));

function held() {
  let release;
  const promise = new Promise((resolve) => { release = resolve; });
  return {promise, release};
}

// A scheduler over a fake worker: handle() notes each message it does ("list
// 0", "rows 3", "csv 0"), holds it while holds[name] is set, and a listed
// slice waits to be made, as the worker's list does; a slice's making takes
// the messages waiting between its two pieces. post() is a message the page
// sent that the worker has not yet taken in: letMessagesIn() takes those in,
// as the worker's turn through its own message channel does.
function worker() {
  const done = [];
  const holds = {};
  const inbox = [];
  let wakes = 0;
  const name = (message) => `${message.type} ${message.type === "rows" ? message.id : message.at}`;
  const scheduler = createScheduler({
    async handle(message) {
      done.push(name(message));
      if (message.type === "csv") {
        await holds[`${name(message)} piece`]?.promise;
        await scheduler.answerWaiting();
        done.push(`${name(message)} made`);
        return;
      }
      await holds[name(message)]?.promise;
      if (message.type === "list") scheduler.wait({...message, type: "csv"});
    },
    async letMessagesIn() {
      for (const message of inbox.splice(0)) scheduler.arrive(message);
    },
    wake: () => { wakes += 1; },
  });
  return {
    scheduler, done, holds, inbox,
    get wakes() { return wakes; },
    hold(key) { return (holds[key] = held()); },
  };
}

const list = (at, last = false) => ({type: "list", at, last});
const rows = (id) => ({type: "rows", id});

test("the newest rows request is answered and those it overtook before they started are dropped", async () => {
  for (const {what, arrive, meanwhile, posted, answered} of [
    {what: "one alone", arrive: [rows(1)], meanwhile: [], posted: [], answered: ["rows 1"]},
    {what: "several while the worker is busy", arrive: [list(0)], meanwhile: [rows(1), rows(2), rows(3)], posted: [],
      answered: ["list 0", "rows 3"]},
    // Sent before the worker took the one it was to start: its turn takes
    // it in first.
    {what: "a newer one not yet taken in", arrive: [list(0)], meanwhile: [rows(1)], posted: [rows(2)],
      answered: ["list 0", "rows 2"]},
    {what: "a slice to list waits behind a request", arrive: [list(0)], meanwhile: [list(1), rows(1), list(2), rows(2)],
      posted: [], answered: ["list 0", "rows 2", "list 1", "list 2"]},
  ]) {
    const w = worker();
    const busy = w.hold("list 0");
    for (const message of arrive) w.scheduler.arrive(message);
    await settled();
    for (const message of meanwhile) w.scheduler.arrive(message);
    w.inbox.push(...posted);
    busy.release();
    await settled();
    assert.deepEqual(w.done, answered, what);
    assert.equal(w.wakes, meanwhile.length + posted.length, `${what}: a making waiting for the browser is told of each message`);
    w.scheduler.arrive(rows(9));
    await settled();
    assert.deepEqual(w.done, [...answered, "rows 9"], `${what}: a later request is answered`);
  }
});

test("slices are made once the last is listed or slicesListedAhead wait, in order, after what else waits", async () => {
  for (const [slices, last, made] of [[1, true, 1], [5, true, 5], [slicesListedAhead - 1, false, 0],
    [slicesListedAhead, false, 1], [slicesListedAhead + 8, false, 9], [slicesListedAhead + 8, true, slicesListedAhead + 8]]) {
    const w = worker();
    for (let k = 0; k < slices; k++) {
      w.scheduler.arrive(list(k, last && k === slices - 1));
      await settled();
    }
    const making = w.done.filter((name) => name.endsWith("made"));
    assert.deepEqual(making, Array.from({length: made}, (_, k) => `csv ${k} made`), `${slices} slices, last: ${last}`);
    // A slice is made only once listed.
    for (let k = 0; k < made; k++) assert.ok(w.done.indexOf(`csv ${k}`) > w.done.indexOf(`list ${k}`));
    assert.equal(w.scheduler.anyWaiting(), made < slices);
  }
});

test("between two pieces of a slice being made, rows requests and slices to list are taken, not more making", async () => {
  const w = worker();
  const piece = w.hold("csv 0 piece");
  w.scheduler.arrive(list(0));
  w.scheduler.arrive(list(1, true));
  await settled();
  assert.deepEqual(w.done, ["list 0", "list 1", "csv 0"]);
  w.scheduler.arrive(rows(1));
  w.scheduler.arrive(rows(2));
  w.inbox.push(list(2, true));
  piece.release();
  await settled();
  assert.deepEqual(w.done, ["list 0", "list 1", "csv 0", "rows 2", "list 2", "csv 0 made", "csv 1", "csv 1 made",
    "csv 2", "csv 2 made"]);
});

test("slices to make that wait are dropped, and nothing else", async () => {
  const w = worker();
  const busy = w.hold("list 1");
  w.scheduler.arrive(list(0));
  w.scheduler.arrive(list(1));
  await settled();
  w.scheduler.arrive(rows(1));
  w.scheduler.arrive(list(2, true));
  w.scheduler.dropMaking();
  busy.release();
  await settled();
  assert.deepEqual(w.done, ["list 0", "list 1", "rows 1", "list 2", "csv 1", "csv 1 made", "csv 2", "csv 2 made"]);
});
