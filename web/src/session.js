// The conversion of the file shown: its worker, the slices of logger.bin
// given over to it, and its answers. One file at a time: a new file ends the
// last one's worker, and every message carries its file's number, so that a
// late answer about a file since replaced is dropped. A worker is started
// ahead (the spare) and warms up while the page waits for a file.
//
// The file is read once, a slice at a time: the worker lists each slice's
// recordings, shown at once, and makes the rows into logger.csv once the
// file is listed (or once many slices wait: see slicesUnmade), since the
// browser storing the CSV while the file was still read held up the list of
// a large file. While the browser stores the rows made, the worker answers
// plot requests.
//
// Nothing here touches the document: the page is told through the callbacks
// given to createSession().

import {slicesOf, readSlice, readBlocks} from "./reading.js";
import {blocksAsListed} from "./listing.js";
import {fromWorker, loadMessage, listMessage, rowsMessage, writtenMessage} from "./messages.js";
import {diskWriter} from "./csv_to_disk.js";

// Slices read ahead of the worker's answers: one listed while the next is
// read and given over.
export const slicesAhead = 2;
// Slices listed ahead of logger.csv: the worker keeps each listed slice until
// it is made, and making is the slower (the browser stores the CSV), so
// this bounds what it keeps (256 MiB) for files of several GB; a 100 MB file
// is listed whole at once. The worker begins the rows once 32 slices wait
// (slicesListedAhead in web/worker/scheduler.js), which must not exceed this, or neither
// would go on.
export const slicesUnmade = 64;
// The spare for the next file is started this long after a file is done,
// once that one is shown.
export const spareDelayMs = 500;

// The failure a read of the file is reported as.
export function readFailure(error) {
  return `The file could not be read: ${(error && error.message) || error}`;
}

// The failure of a plot's read of a file changed since it was listed: its
// blocks would mix the listed recordings with bytes written since, so only
// choosing it again mends it. Its message is said for people.
export class FileChanged extends Error {
  constructor(file) {
    super(`${file.name} changed since it was read: choose it again.`);
    this.name = "FileChanged";
  }
}

// The blocks of `file` listed as `recordings` (ListedRecording, in file
// order), read for a plot; `listedAs` the file's {size, lastModified} when it
// was chosen. Throws FileChanged when the file changed since: a size or time
// the browser gives otherwise now, a read refused as NotReadableError (how
// Chromium refuses a file changed under its File), or blocks that are no
// longer the recordings listed (an engine that reads the new bytes). Once
// `signal` aborts, no more of the file is read and its reason is thrown.
export async function readListedBlocks(file, listedAs, recordings, signal) {
  if (file.size !== listedAs.size || file.lastModified !== listedAs.lastModified) throw new FileChanged(file);
  let blocks;
  try {
    blocks = await readBlocks(file, recordings.map((recording) => recording.offset), signal);
  } catch (error) {
    throw error?.name === "NotReadableError" ? new FileChanged(file) : error;
  }
  if (!blocksAsListed(blocks, recordings)) throw new FileChanged(file);
  return blocks;
}

// The worker could not make a plot's rows: that plot fails, and the
// conversion goes on.
export class RowsFailed extends Error {
  constructor(text) {
    super(text);
    this.name = "RowsFailed";
  }
}

// `startWorker()` makes a worker (postMessage, terminate, onmessage,
// onerror). The page is told, for the file shown only:
//   started(file)      a file replaced the last: everything of that one goes
//   progress(bytes)    how far into the file the listing is, then (once it
//                      is listed) logger.csv
//   listed(message)    a slice's listing (see listing.js)
//   allListed(file)    every slice listed; logger.csv is being made
//   finished(csv, written)  logger.csv made, a Blob; or (csv null) written
//                      to disk, written {name, bytes}
//   failed(text)       the conversion failed, said for people
//   diskFailed(text)   logger.csv could not be written to disk: the file is
//                      converted again into a Blob, saved by its button
//   rows(message)      the worker's answer to a rows request
//   rowsFailed(id, error)  rows request `id` failed (its plot alone)
// `later(f, ms)` is setTimeout unless a test says otherwise. With
// `spareAhead` false no worker is started but the file's own (the files open
// in the page keep their spare themselves: see open_files.js);
// `giveBack(worker)`, when given, takes the worker of a file converted whole
// when the file lets it go (see release()), to convert another.
export function createSession({startWorker, started, progress, listed, allListed, finished, failed, rows,
  rowsFailed, diskFailed = () => {}, later = setTimeout, spareAhead = true, giveBack = null}) {
  let worker = null;
  let spare = null;      // a worker started ahead, its converter loaded while the page is idle
  const warmed = new WeakSet();
  let number = 0;        // the number of the file shown; its worker's messages carry it
  let source = null;     // the File shown
  let listedAs = null;   // its size and time when chosen
  let csv = null;        // its logger.csv, once made (null when written to disk)
  let converted = false; // logger.csv made, in a Blob or on disk
  let answers = 0;       // slices the worker has listed
  let madeSlices = 0;    // slices the worker has made into logger.csv
  let madeCsv = null;    // logger.csv as the worker's last answer gave it
  let madeAll = false;   // the worker's last answer came
  let writer = null;     // logger.csv's file on disk, when it goes there (see csv_to_disk.js)
  let writes = Promise.resolve();  // the parts posted, written in turn
  let madeBytes = 0;     // how far into the file logger.csv is made
  let listedAll = false; // every slice listed: progress is logger.csv's
  let failedNow = false; // the current file's conversion failed
  let waiting = [];      // resolvers of the waits for the worker's answers

  function launch() {
    const made = startWorker();
    made.onmessage = (event) => {
      if (event.data.type === fromWorker.warmed) warmed.add(made);
      else receive(event.data);
    };
    // A worker that ends unasked (its memory refused, say) sends nothing more.
    made.onerror = (event) => {
      if (made === worker) fail(`The converter stopped: ${event.message || "the browser ended it"}`);
      else if (made === spare) spare = null;  // the next file starts a worker of its own
    };
    made.postMessage(loadMessage());
    return made;
  }

  // The waits of start() and giveSlices() end: a slice answered, the file
  // replaced or failed.
  function wake() {
    for (const resolve of waiting) resolve();
    waiting = [];
  }

  function wait() {
    return new Promise((resolve) => waiting.push(resolve));
  }

  // Converts `file`, its logger.csv written to the file of handle `disk`
  // (a FileSystemFileHandle) as it is made, when given.
  async function start(file, disk = null) {
    if (!file) return;
    writer?.abort();
    writer = disk ? diskWriter(disk) : null;
    writes = Promise.resolve();
    number += 1;
    failedNow = false;
    const mine = number;
    const current = () => mine === number && !failedNow;
    if (worker) worker.terminate();
    worker = spare ?? launch();
    spare = null;
    wake();  // waits of the last file's passes end
    csv = null;
    converted = false;
    source = file;
    listedAs = {size: file.size, lastModified: file.lastModified};
    listedAll = false;
    started(file);
    try {
      answers = 0;
      madeSlices = 0;
      madeCsv = null;
      madeAll = false;
      madeBytes = 0;
      if (!await giveSlices(file, current)) return;
      listedAll = true;
      progress(madeBytes);
      allListed(file);
      while (!madeAll && current()) await wait();
      if (!current()) return;
      if (writer) {
        const wrote = writer;
        try {
          await writes;
          await wrote.close();
        } catch (error) {
          if (current()) writeFailed(error);
          return;
        }
        if (!current()) return;
        csv = null;
        writer = null;
        converted = true;
        finished(null, {name: wrote.name, bytes: wrote.bytes()});
        if (spareAhead) later(() => { spare ??= launch(); }, spareDelayMs);
        return;
      }
      csv = madeCsv;
      converted = true;
      finished(csv, null);
      if (spareAhead) later(() => { spare ??= launch(); }, spareDelayMs);  // for the next file, once this one is shown
    } catch (error) {
      if (mine === number) fail(readFailure(error));
    }
  }

  // Reads `file` a slice at a time and gives each to the worker to list (and
  // then make into logger.csv), at most slicesAhead slices ahead of its
  // listing and slicesUnmade ahead of its making. True once every slice is
  // listed; false when the file was replaced or failed.
  async function giveSlices(file, current) {
    const slices = slicesOf(file.size);
    let next = readSlice(file, slices[0]);
    for (let k = 0; k < slices.length; k++) {
      const bytes = await next;
      if (!current()) return false;
      if (k + 1 < slices.length) next = readSlice(file, slices[k + 1]);
      while ((k - answers >= slicesAhead || k - madeSlices >= slicesUnmade) && current()) await wait();
      if (!current()) return false;
      const {message, transfer} = listMessage(number, slices[k].at, bytes, slices[k].last, k === 0 && writer !== null);
      worker.postMessage(message, transfer);
    }
    while (answers < slices.length && current()) await wait();
    return current();
  }

  function receive(message) {
    if (message.conversion !== number) return;  // from a file since replaced
    if (message.type === fromWorker.listed) {
      progress(message.done);
      listed(message);
      answers += 1;
      wake();
    } else if (message.type === fromWorker.made || message.type === fromWorker.done) {
      if (message.type === fromWorker.made) {
        madeBytes = message.done;
        if (listedAll) progress(message.done);
      } else {
        madeCsv = message.csv;
        madeAll = true;
      }
      madeSlices += 1;
      wake();
    } else if (message.type === fromWorker.part) {
      write(message);
    } else if (message.type === fromWorker.rows) {
      rows(message);
    } else if (message.type === fromWorker.rowsFailed) {
      rowsFailed(message.id, new RowsFailed(message.message));
    } else if (message.type === fromWorker.failed) {
      fail(`The file could not be converted: ${message.message}`);
    }
  }

  // A part of logger.csv going to disk: written after those before it, and
  // the worker told, so that it posts no more than a few ahead of the disk.
  function write(message) {
    const mine = number;
    const wrote = writer;
    const target = worker;
    if (!wrote) return;
    writes = writes.then(() => wrote.write(new Uint8Array(message.bytes))).then(() => {
      if (mine === number) target.postMessage(writtenMessage(mine));
    });
    writes.catch((error) => { if (mine === number && !failedNow) writeFailed(error); });
  }

  // logger.csv could not be written (the disk full, the file taken away, the
  // permission withdrawn): said, and the file converted again as if no file
  // had been picked, so that logger.csv is offered by its button.
  function writeFailed(error) {
    writer?.abort();
    writer = null;
    diskFailed((error && error.message) || String(error));
    start(source);
  }

  function fail(text) {
    failedNow = true;
    writer?.abort();
    writer = null;
    wake();
    failed(text);
  }

  // Asks the worker for the rows of the blocks at `offsets` (`blocks` their
  // bytes, given over), answered as rows(message) with the same `id`.
  // A worker let go (see release()) is started again for the request.
  function requestRows(id, offsets, blocks) {
    const {message, transfer} = rowsMessage(number, id, offsets, blocks);
    worker ??= launch();
    worker.postMessage(message, transfer);
  }

  // A file converted (or failed) and not shown lets its worker go: many
  // files open keep no worker each. A plot asked of it later starts one.
  // A worker whose file converted whole has nothing of it left but its
  // converter, and may convert another (given back); one whose file failed
  // ends.
  function release() {
    if ((!converted && !failedNow) || !worker) return;
    if (giveBack && converted && !failedNow) {
      worker.onmessage = null;
      worker.onerror = null;
      giveBack(worker);
    } else {
      worker.terminate();
    }
    worker = null;
  }

  if (spareAhead) spare = launch();

  // The file is closed: its worker ends, and nothing more is told of it.
  function close() {
    number += 1;
    writer?.abort();
    writer = null;
    wake();
    worker?.terminate();
    worker = null;
    spare?.terminate();
    spare = null;
  }

  return {
    start,
    close,
    release,
    receive,
    fail,
    // The blocks of the file shown listed as `recordings` (see
    // readListedBlocks()), read until `signal` aborts.
    readBlocks: (recordings, signal) => readListedBlocks(source, listedAs, recordings, signal),
    requestRows,
    // Whether it has a worker now (converting, or shown: see release()).
    working: () => worker !== null,
    number: () => number,
    file: () => source,
    csv: () => csv,
    spareWarmed: () => spare !== null && warmed.has(spare),
  };
}
