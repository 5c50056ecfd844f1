import {test} from "node:test";
import assert from "node:assert/strict";
import {fileLabels, loggerFilesOf, csvEntryName} from "../src/file_labels.js";
import {createOpenFiles, mostConverting, mostFilesOpen} from "../src/open_files.js";
import {pageState, droppedFiles} from "../src/conversion_view.js";
import {sliceBytes} from "../src/reading.js";

test("files are labelled by their path in the folder, or by name numbered where names repeat", () => {
  for (const [files, open, labels] of [
    [[{name: "logger.bin", path: ""}], [], ["logger.bin"]],
    [[{name: "logger.bin", path: ""}, {name: "logger.bin", path: ""}, {name: "b.bin", path: ""}], [],
      ["logger.bin", "logger.bin (2)", "b.bin"]],
    // Beside those open: the first number not taken.
    [[{name: "logger.bin", path: ""}], ["logger.bin", "logger.bin (2)"], ["logger.bin (3)"]],
    [[{name: "logger.bin", path: "loggers/fridge/logger.bin"}, {name: "logger.bin", path: "loggers/van/logger.bin"}],
      ["loggers/fridge/logger.bin"], ["loggers/fridge/logger.bin (2)", "loggers/van/logger.bin"]],
  ]) {
    assert.deepEqual(fileLabels(files, open), labels);
  }
  // A folder's logger.bin files, whatever their case, in order of path.
  const file = (name, path) => ({name, webkitRelativePath: path});
  assert.deepEqual(loggerFilesOf([file("logger.bin", "l/van/logger.bin"), file("notes.txt", "l/notes.txt"),
    file("LOGGER.BIN", "l/fridge/LOGGER.BIN"), file("logger.bin.bak", "l/logger.bin.bak")]).map((f) => f.path),
  ["l/fridge/LOGGER.BIN", "l/van/logger.bin"]);
  assert.deepEqual(loggerFilesOf([{file: {name: "logger.bin"}, path: "a/logger.bin"}]).map((f) => f.path),
    ["a/logger.bin"]);
  for (const [label, name] of [["logger.bin", "logger.csv"], ["logger.bin (2)", "logger (2).csv"],
    ["truck 1/logger.bin", "truck 1/logger.csv"], ["a/LOGGER.BIN (3)", "a/LOGGER (3).csv"],
    ["a.b/data", "a.b/data.csv"], [".hidden", ".hidden.csv"]]) {
    assert.equal(csvEntryName(label), name, label);
  }
});

test("the page's state is converting while any file is, then error if any failed, else done", () => {
  for (const [states, state] of [[[], "idle"], [["done"], "done"], [["error"], "error"],
    [["done", "waiting"], "converting"], [["error", "converting"], "converting"], [["done", "error"], "error"]]) {
    assert.equal(pageState(states), state, states.join(" "));
  }
});

// Workers that keep what they are given; the test answers for them.
class FakeWorker {
  constructor() {
    this.posted = [];
    this.terminated = false;
  }

  postMessage(message) { this.posted.push(message); }
  terminate() { this.terminated = true; }
  answer(data) { this.onmessage({data}); }
  lists() { return this.posted.filter((m) => m.type === "list"); }
}

const fakeFile = (name, slices = 1) => ({
  name, size: Math.round((slices - 0.5) * sliceBytes),
  slice: () => ({arrayBuffer: async () => new ArrayBuffer(8)}),
  arrayBuffer: async () => new ArrayBuffer(8),
});

async function settle() {
  for (let i = 0; i < 30; i++) await new Promise((resolve) => setImmediate(resolve));
}

function harness() {
  const workers = [];
  const told = [];
  const timers = [];
  const say = (name) => (...args) => told.push([name, ...args]);
  const files = createOpenFiles({
    startWorker: () => {
      workers.push(new FakeWorker());
      return workers.at(-1);
    },
    changed: () => {}, opened: () => {}, closed: say("closed"), shownChanged: () => {},
    started: (file) => told.push(["started", file.name]),
    progress: () => {},
    listed: (message, open) => told.push(["listed", message.console, message.file, message.fileOrder, open.label]),
    allListed: (open) => told.push(["allListed", open.label]),
    unlisted: (open) => told.push(["unlisted", open.label]),
    shownListed: (message) => told.push(["shownListed", message.console]),
    shownAllListed: (open) => told.push(["shownAllListed", open.file.name]),
    finished: (open) => told.push(["finished", open.csv]),
    failed: say("failed"),
    rows: (message, open) => told.push(["rows", message, open.label]),
    rowsFailed: (id, error, open) => told.push(["rowsFailed", id, error.message, open.label]),
    later: (f) => timers.push(f),
  });
  // `worker` lists its file's one slice and makes its logger.csv.
  const convert = async (worker, open, csv) => {
    worker.answer({type: "listed", conversion: 1, done: open.file.size, console: `${open.label}\n`,
      recordings: new Float64Array(0)});
    await settle();
    worker.answer({type: "done", conversion: 1, csv});
    await settle();
  };
  return {files, workers, told, timers, convert};
}

// The plotter's worker lists the files waiting ahead of their conversion
// (see listAhead() in open_files.js): each answered with one slice's
// listing, its console line the file's label.
async function listAhead(h, plotter) {
  for (const message of plotter.posted.filter((m) => m.type === "list-file" && !m.answered)) {
    message.answered = true;
    const open = h.files.files().find((o) => o.order === message.conversion);
    plotter.answer({type: "listed", conversion: message.conversion, done: open.file.size,
      console: `${open.label}\n`, recordings: new Float64Array(0), last: true});
  }
  await settle();
}

test("a folder's files are listed ahead by one worker, then convert two at a time, each as if alone", async () => {
  const h = harness();
  assert.equal(h.workers.length, 1, "a spare ahead");
  h.files.open(["a", "b", "c"].map((name) => ({file: fakeFile(name), path: `l/${name}/logger.bin`})), true);
  await settle();
  assert.equal(mostConverting, 2);
  const states = () => h.files.files().map((open) => open.state);
  const [a, b, c] = h.files.files();
  // More files than convert at once: none converts until every one is
  // listed, by the spare (now the plotter), which reads them itself.
  const plotter = h.workers[0];
  assert.deepEqual(states(), ["waiting", "waiting", "waiting"]);
  assert.deepEqual(plotter.posted.filter((m) => m.type === "list-file").map((m) => [m.conversion, m.file.name]),
    [[0, "a"], [1, "b"], [2, "c"]]);
  await listAhead(h, plotter);
  assert.deepEqual(h.told.filter(([name]) => name === "listed").map(([, text, label, order]) => [text, label, order]),
    [["l/a/logger.bin\n", "l/a/logger.bin", 0], ["l/b/logger.bin\n", "l/b/logger.bin", 1],
      ["l/c/logger.bin\n", "l/c/logger.bin", 2]]);
  assert.deepEqual(states(), ["converting", "converting", "waiting"]);
  assert.equal(h.workers.length, 3, "a worker each for a and b");
  // Each worker has its own file's slices, as if that file were alone.
  assert.deepEqual(h.workers.slice(1).map((w) => w.lists().map((m) => [m.conversion, m.at, m.last])),
    [[[1, 0, true]], [[1, 0, true]]]);
  // b's worker, let go once b is converted (it is not shown), converts c;
  // b's own listing, the same as the one ahead, is not told again.
  h.told.length = 0;
  await h.convert(h.workers[2], b, {size: 2});
  assert.deepEqual(states(), ["converting", "done", "converting"]);
  assert.equal(b.csv.size, 2);
  assert.deepEqual(h.told.filter(([name]) => name === "listed" || name === "allListed"), []);
  assert.equal(h.workers.length, 3);
  assert.deepEqual(h.workers[2].lists().map((m) => [m.conversion, m.at, m.last]), [[1, 0, true], [1, 0, true]]);
  // A is shown: what the page shows of it is told.
  await h.convert(h.workers[1], a, {size: 1});
  assert.deepEqual(h.told.filter(([name]) => name !== "started").slice(-1), [["finished", {size: 1}]]);
  // Shown again later, a file's listings are told again to what the page
  // shows of it, in order, and not to the list, which has them.
  h.told.length = 0;
  h.files.show(b);
  assert.deepEqual(h.told, [["started", "b"], ["shownListed", "l/b/logger.bin\n"], ["shownAllListed", "b"],
    ["finished", {size: 2}]]);
  assert.equal(h.workers[1].onmessage, null, "a's worker let go");
  // Plots of files that let their workers go (a and b) are asked of the
  // plotter: each request carries its file's place, and each answer goes
  // to its file.
  h.files.requestRows(b, 9, [0], new ArrayBuffer(256));
  h.files.requestRows(a, 9, [256], new ArrayBuffer(256));
  assert.equal(h.workers.length, 3);
  assert.deepEqual(plotter.posted.slice(-2).map(({type, conversion, id, offsets}) => [type, conversion, id, offsets]),
    [["rows", 1, 9, [0]], ["rows", 0, 9, [256]]]);
  plotter.answer({type: "rows", conversion: 0, id: 9, recordings: []});
  plotter.answer({type: "rows", conversion: 1, id: 9, recordings: []});
  plotter.answer({type: "rows-failed", conversion: 1, id: 10, message: "no rows"});
  assert.deepEqual(h.told.slice(-3), [["rows", {type: "rows", conversion: 0, id: 9, recordings: []}, "l/a/logger.bin"],
    ["rows", {type: "rows", conversion: 1, id: 9, recordings: []}, "l/b/logger.bin"],
    ["rowsFailed", 10, "no rows", "l/b/logger.bin"]]);
  // A file still converting answers its plots itself.
  h.files.requestRows(c, 11, [0], new ArrayBuffer(256));
  assert.deepEqual(h.workers[2].posted.at(-1).id, 11);
  // A failure is the file's alone: the others go on; its worker ends.
  h.workers[2].answer({type: "error", conversion: 1, message: "no memory"});
  await settle();
  assert.deepEqual(states(), ["done", "done", "error"]);
  assert.equal(c.message, "The file could not be converted: no memory");
  assert.equal(h.workers[2].terminated, true);
  // A file added takes the worker a let go; the plotter converts nothing.
  h.files.open([{file: fakeFile("d"), path: ""}], false);
  await settle();
  assert.equal(h.workers.length, 3, "d takes the worker a let go");
  assert.deepEqual(h.workers[1].lists().at(-1).conversion, 1);
  assert.equal(plotter.lists().length, 0, "the plotter converts nothing");
  // A file closed: its recordings go from the list, and the plotter's late
  // answers about it go nowhere; a plotter that ends unasked fails the
  // plot it was making.
  h.told.length = 0;
  h.files.close(b);
  plotter.answer({type: "rows", conversion: 1, id: 12, recordings: []});
  assert.deepEqual(h.told.filter(([name]) => name !== "closed" && name !== "started" &&
    !name.startsWith("shown") && name !== "finished"), [["unlisted", "l/b/logger.bin"]]);
  h.files.requestRows(a, 13, [0], new ArrayBuffer(256));
  plotter.onerror({message: "out of memory"});
  assert.deepEqual(h.told.at(-1), ["rowsFailed", 13, "The converter stopped: out of memory", "l/a/logger.bin"]);
});

test("where no worker may read a chosen file, the page reads the files listed ahead; a file closed or converting meanwhile is left to its conversion", async () => {
  const h = harness();
  h.files.open(["a", "b", "c", "d"].map((name) => ({file: fakeFile(name), path: ""})), true);
  await settle();
  const plotter = h.workers[0];
  const [a, b, c, d] = h.files.files();
  // The worker could not read a: the page reads it, and gives its slice
  // over, to list and keep nothing of; the others' reads in the worker
  // fail alike.
  for (const order of [0, 1, 2, 3]) plotter.answer({type: "error", conversion: order, message: "not readable"});
  await settle();
  const listOnly = () => plotter.posted.filter((m) => m.type === "list");
  assert.deepEqual(listOnly().map((m) => [m.conversion, m.at, m.last, m.keep]),
    [[0, 0, true, false], [1, 0, true, false], [2, 0, true, false], [3, 0, true, false]]);
  // b closed while listed; c's listing fails here too.
  h.files.close(b);
  plotter.answer({type: "listed", conversion: 0, done: a.file.size, console: "a\n", recordings: new Float64Array(0)});
  plotter.answer({type: "error", conversion: 2, message: "gone"});
  plotter.answer({type: "listed", conversion: 3, done: d.file.size, console: "d\n", recordings: new Float64Array(0)});
  await settle();
  assert.deepEqual([a, c, d].map((open) => [open.listedAll, open.listedAhead !== null]),
    [[true, true], [false, false], [true, true]]);
  // Now every file is listed or left: two convert, and c lists itself.
  assert.deepEqual(h.files.files().map((open) => open.state), ["converting", "converting", "waiting"]);
  // A file added later is read by the page at once, the worker not asked.
  const e = {file: fakeFile("e"), path: ""};
  h.files.open([e, {file: fakeFile("f"), path: ""}], false);
  await settle();
  assert.equal(plotter.posted.filter((m) => m.type === "list-file").length, 4);
  assert.deepEqual(listOnly().slice(4).map((m) => m.conversion), [4, 5]);
});

test("a file closed ends its worker; the one shown closed shows the next; files open are replaced or added to", async () => {
  const h = harness();
  h.files.open(["a", "b", "c"].map((name) => ({file: fakeFile(name), path: ""})), true);
  await settle();
  await listAhead(h, h.workers[0]);
  const [a, b, c] = h.files.files();
  assert.deepEqual([a, b, c].map((open) => open.label), ["a", "b", "c"]);
  h.files.show(b);
  const bWorker = h.workers[2];
  h.files.close(b);
  assert.equal(bWorker.terminated, true);
  assert.equal(h.files.shown(), c);
  assert.equal(c.state, "converting", "the waiting file takes the place");
  h.files.close(c);
  assert.equal(h.files.shown(), a);
  h.files.open([{file: fakeFile("a"), path: ""}], false);
  assert.deepEqual(h.files.files().map((open) => open.label), ["a", "a (2)"]);
  assert.equal(h.files.shown().label, "a (2)");
  h.files.open([{file: fakeFile("z"), path: ""}], true);
  assert.deepEqual(h.files.files().map((open) => open.label), ["z"]);
  assert.ok(h.workers[1].terminated, "a's worker ended with it");
});

test("a drop gives files dropped alone whatever their names, and every logger.bin beneath a folder by its path", async () => {
  const file = (name) => ({name});
  const fileEntry = (name) => ({isFile: true, isDirectory: false, name, file: (resolve) => resolve(file(name))});
  // A folder's entries come in batches, then an empty one.
  const folderEntry = (name, children, batch = 2) => ({
    isFile: false, isDirectory: true, name,
    createReader() {
      let at = 0;
      return {readEntries: (resolve) => {
        resolve(children.slice(at, at + batch));
        at += batch;
      }};
    },
  });
  const item = (entry) => ({kind: "file", webkitGetAsEntry: () => entry, getAsFile: () => (entry.isFile ?
    {name: entry.name} : null)});
  const loggers = folderEntry("loggers", [
    folderEntry("van", [fileEntry("logger.bin"), fileEntry("notes.txt")]),
    fileEntry("read me.txt"),
    folderEntry("fridge", [folderEntry("old", [fileEntry("LOGGER.BIN")]), fileEntry("logger.bin")]),
  ]);
  const dropped = await droppedFiles({items: [item(fileEntry("spare.bin")), item(loggers)], files: []});
  assert.deepEqual(dropped.map(({file: f, path}) => [f.name, path]), [["spare.bin", ""],
    ["logger.bin", "loggers/fridge/logger.bin"], ["LOGGER.BIN", "loggers/fridge/old/LOGGER.BIN"],
    ["logger.bin", "loggers/van/logger.bin"]]);
  // Without entries (an engine that has none, or files a script made) or
  // without items, the files alone.
  const files = [file("a.bin"), file("logger.bin")];
  for (const items of [[], files.map((f) => ({kind: "file", webkitGetAsEntry: () => null, getAsFile: () => f})),
    [{kind: "string"}]]) {
    assert.deepEqual((await droppedFiles({items, files})).map(({file: f, path}) => [f.name, path]),
      [["a.bin", ""], ["logger.bin", ""]]);
  }
});

test("the zip holds each logger.csv whole, by its name, and refuses what a zip without 64-bit sizes cannot hold", async () => {
  const {zipOf, zipMostBytes} = await import("../src/csv_zip.js");
  const {unzipSync} = await import("fflate");
  const rows = "14/1/13 9:30:5,0.00,1\r\n".repeat(50000);
  const zip = await zipOf([{name: "fridge/logger.csv", blob: new Blob([rows])}, {name: "logger (2).csv", blob: new Blob([])}]);
  const files = unzipSync(new Uint8Array(await zip.arrayBuffer()));
  assert.deepEqual(Object.keys(files), ["fridge/logger.csv", "logger (2).csv"]);
  assert.equal(Buffer.from(files["fridge/logger.csv"]).toString("latin1"), rows);
  assert.equal(files["logger (2).csv"].length, 0);
  const large = {size: zipMostBytes - 100, stream: () => { throw new Error("not read"); }};
  await assert.rejects(zipOf([{name: "a/logger.csv", blob: large}, {name: "b/logger.csv", blob: large}]),
    /too large together for one zip/);
});

// A file picked in the save picker, as Chromium gives it: createWritable()
// opens a stream whose writes are kept; `failAt` makes that write fail.
function fakeHandle(failAt = -1) {
  const handle = {name: "fridge.csv", writes: [], closed: false, aborted: false};
  handle.createWritable = async () => new WritableStream({
    write(chunk) {
      if (handle.writes.length === failAt) throw new DOMException("the disk is full", "QuotaExceededError");
      handle.writes.push(new Uint8Array(chunk));
    },
    close() { handle.closed = true; },
    abort() { handle.aborted = true; },
  });
  return handle;
}

test("logger.csv goes to the file picked as it is made, each part written before the worker posts more", async () => {
  for (const failAt of [-1, 1]) {
    const h = harness();
    const handle = fakeHandle(failAt);
    h.files.open([{file: fakeFile("a"), path: ""}, {file: fakeFile("b"), path: ""}], true, handle);
    await settle();
    const [a, b] = h.files.files();
    const worker = h.workers[0];
    assert.deepEqual(worker.lists().map((m) => m.disk), [true], "the first file's logger.csv goes to disk");
    assert.deepEqual(h.workers[1].lists().map((m) => m.disk), [false], "the second file's is a Blob");
    worker.answer({type: "listed", conversion: 1, done: a.file.size, console: "", recordings: new Float64Array(0)});
    const parts = ["a,1\r\n", "a,2\r\n", "a,3\r\n"].map((text) => new TextEncoder().encode(text));
    const written = () => worker.posted.filter((m) => m.type === "written").length;
    for (const part of parts) worker.answer({type: "part", conversion: 1, bytes: part.slice().buffer});
    await settle();
    if (failAt < 0) {
      assert.equal(written(), 3);
      worker.answer({type: "done", conversion: 1, csv: null});
      await settle();
      assert.ok(handle.closed);
      assert.deepEqual(Buffer.concat(handle.writes), Buffer.concat(parts));
      assert.equal(a.state, "done");
      assert.equal(a.csv, null, "no Blob kept");
      assert.deepEqual(a.written, {name: "fridge.csv", bytes: 15});
      // Shown no more, it lets its worker go, as one made into a Blob does.
      h.files.show(b);
      assert.equal(worker.onmessage, null, "a's worker let go");
      assert.equal(worker.terminated, false, "kept to convert another");
    } else {
      // The write failed: said, and the file converted again into a Blob by
      // a worker of its own, the first one's unfinished file left as it was.
      assert.equal(written(), 1);
      assert.ok(!handle.closed, "the file picked not completed");
      assert.match(a.diskNote, /^logger.csv could not be written to fridge.csv: the disk is full\. It is made here/);
      assert.equal(a.state, "converting");
      assert.ok(worker.terminated);
      const again = h.workers.at(-1);
      assert.deepEqual(again.lists().map((m) => [m.conversion, m.disk]), [[2, false]]);
      assert.equal(b.diskNote, "");
    }
  }
});

test("more files than the page holds open none of them, and say why", () => {
  const h = harness();
  const chosen = (count) => Array.from({length: count}, (_, k) => ({file: fakeFile(`f${k}`), path: `l/${k}/logger.bin`}));
  assert.throws(() => h.files.open(chosen(mostFilesOpen + 1), true),
    {name: "TooManyFiles", message: `${(mostFilesOpen + 1).toLocaleString("en")} files would be open: the page ` +
      `holds at most ${mostFilesOpen.toLocaleString("en")} at once. Choose a folder of fewer loggers, or close some first.`});
  assert.equal(h.files.files().length, 0);
  h.files.open(chosen(mostFilesOpen - 1), true);
  assert.equal(h.files.files().length, mostFilesOpen - 1);
  // Added beside those open, they count together; in their place, alone.
  assert.throws(() => h.files.open(chosen(2), false), {name: "TooManyFiles"});
  assert.equal(h.files.files().length, mostFilesOpen - 1);
  h.files.open(chosen(mostFilesOpen), true);
  assert.equal(h.files.files().length, mostFilesOpen);
});
