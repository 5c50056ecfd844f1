// The files open in the page, several loggers' logger.bin at once. Each file
// is converted exactly as if it were the only one: a conversion of its own
// (session.js: its worker, its state, its logger.csv and its block reads),
// kept here, the one place that knows all the files. At most mostConverting
// are converted at once, the others waiting their turn in the order opened;
// one file is shown (its recordings listed and plotted).
//
// Nothing here touches the document: the page is told through the callbacks
// given to createOpenFiles().

import {createSession, spareDelayMs} from "./session.js";
import {fileLabels} from "./file_labels.js";
import {fromWorker, loadMessage} from "./messages.js";

// Files converted at once, each in a worker of its own: the rest wait. A
// file converted lets its worker go unless it is shown (its plots are
// asked of it), so that a folder of many files holds at most
// mostConverting workers and the shown file's.
export const mostConverting = 2;

// Files open at once at most. Each keeps its listings (about a tenth of its
// size), its logger.csv (a Blob: Chromium keeps all but small ones on disk,
// others in memory) and a row in the list of files; 1,000 loggers is a large
// site's folder. Beyond, the page opens none of them and says so, rather than
// filling its memory until the browser ends the tab.
export const mostFilesOpen = 2000;

// Files chosen that would be more than mostFilesOpen open; said for people.
export class TooManyFiles extends Error {
  constructor(count) {
    super(`${count.toLocaleString("en")} files would be open: the page holds at most ` +
      `${mostFilesOpen.toLocaleString("en")} at once. Choose a folder of fewer loggers, or close some first.`);
    this.name = "TooManyFiles";
  }
}

// An open file: `label` (its path in the folder, or its name, numbered
// where names repeat), its `file`, `state` (waiting, converting, done or
// error), `message` (the failure, said for people), `csv` (its logger.csv
// once made, a Blob) or `written` ({name, bytes}: it went to disk; see
// csv_to_disk.js), `disk` (the file picked for it, if any) and `diskNote`
// (why it could not go there), `listings` (its slices' listings so far, to list it again
// when it is shown), `listedAll` and `progress` (bytes).
class OpenFile {
  constructor(file, label) {
    this.file = file;
    this.label = label;
    this.state = "waiting";
    this.message = "";
    this.csv = null;
    this.written = null;
    this.disk = null;
    this.diskNote = "";
    this.listings = [];
    this.listedAll = false;
    this.progress = 0;
    this.session = null;
  }
}

// `startWorker()` makes a worker. For every file the page is told
// changed(openFile) when its state, progress or logger.csv change, and
// opened(openFiles) / closed(openFile) as files come and go. For the file
// shown, the session's callbacks (see createSession()): started(file),
// progress, listed, allListed, finished, failed, rows and rowsFailed;
// shownChanged(openFile or null) when another file is shown (its listings
// are then told again through listed() and allListed()).
export function createOpenFiles({startWorker, changed, opened, closed, shownChanged, started, progress, listed,
  allListed, finished, failed, rows, rowsFailed, later = setTimeout}) {
  let files = [];
  let shown = null;
  let spare = null;  // a worker started ahead, its converter loaded while the page is idle
  const warmed = new WeakSet();
  // Workers of files converted whole, let go: each converts another file
  // without loading the converter again (a folder of many small files).
  const idle = [];

  function launchSpare() {
    const made = startWorker();
    made.onmessage = (event) => { if (event.data.type === fromWorker.warmed) warmed.add(made); };
    made.onerror = () => { if (made === spare) spare = null; };
    made.postMessage(loadMessage());
    return made;
  }

  // A worker for a file's conversion: the spare, once, or one let go.
  function takeWorker() {
    const worker = spare ?? idle.pop() ?? startWorker();
    spare = null;
    return worker;
  }

  // At most mostConverting workers wait to be used again; the others end.
  function giveBack(worker) {
    if (idle.length < mostConverting) idle.push(worker);
    else worker.terminate();
  }

  const isShown = (open) => open === shown;

  function sessionOf(open) {
    return createSession({
      startWorker: takeWorker,
      spareAhead: false,
      giveBack,
      started: () => {
        if (isShown(open)) started(open.file);
      },
      progress: (bytes) => {
        open.progress = bytes;
        changed(open);
        if (isShown(open)) progress(bytes);
      },
      listed: (message) => {
        open.listings.push(message);
        if (isShown(open)) listed(message);
      },
      allListed: () => {
        open.listedAll = true;
        if (isShown(open)) allListed(open.file);
      },
      finished: (csv, written) => {
        open.csv = csv;
        open.written = written;
        open.state = "done";
        changed(open);
        if (isShown(open)) finished(csv);
        else open.session.release();
        next();
      },
      failed: (text) => {
        open.state = "error";
        open.message = text;
        changed(open);
        if (isShown(open)) failed(text);
        else open.session.release();
        next();
      },
      rows: (message) => { if (isShown(open)) rows(message); },
      rowsFailed: (id, error) => { if (isShown(open)) rowsFailed(id, error); },
      // Converted again, into a Blob: its listings come again.
      diskFailed: (text) => {
        open.diskNote = `${text.replace(/\.$/, "")}. It is made here instead: save it with its button.`;
        open.listings = [];
        open.listedAll = false;
        open.progress = 0;
        changed(open);
      },
    });
  }

  // Starts the files waiting, while fewer than mostConverting convert; the
  // spare comes back once none does.
  function next() {
    let converting = files.filter((open) => open.state === "converting").length;
    for (const open of files) {
      if (converting >= mostConverting) break;
      if (open.state !== "waiting") continue;
      open.state = "converting";
      converting += 1;
      open.session = sessionOf(open);
      changed(open);
      open.session.start(open.file, open.disk);
      open.disk = null;
    }
    // For the next file, once these are shown.
    if (converting === 0 && files.length > 0 && idle.length === 0) {
      later(() => { if (idle.length === 0) spare ??= launchSpare(); }, spareDelayMs);
    }
  }

  // Closes `open`: its worker ends. The file shown closed, the one after it
  // is shown, or else the one before.
  function close(open) {
    const at = files.indexOf(open);
    if (at < 0) return;
    open.session?.close();
    open.session = null;
    files = files.filter((other) => other !== open);
    closed(open);
    if (isShown(open)) show(files[Math.min(at, files.length - 1)] ?? null);
    next();
  }

  // Shows `open` (or nothing): its listings are told again.
  function show(open) {
    if (open === shown) return;
    shown?.session?.release();
    shown = open;
    shownChanged(open);
    if (!open) return;
    started(open.file);
    for (const message of open.listings) listed(message);
    if (open.progress) progress(open.progress);
    if (open.listedAll) allListed(open.file);
    if (open.state === "done") finished(open.csv);
    else if (open.state === "error") failed(open.message);
  }

  spare = launchSpare();

  return {
    // Opens `chosen` ({file, path} each, path "" for a file chosen alone),
    // after those open or (`replace`) in their place; the first is shown,
    // and its logger.csv is written to the file of handle `disk` (see
    // csv_to_disk.js) when given. Throws, opening none, when they would be
    // more than mostFilesOpen.
    open(chosen, replace, disk = null) {
      if (chosen.length === 0) return;
      const count = chosen.length + (replace ? 0 : files.length);
      if (count > mostFilesOpen) throw new TooManyFiles(count);
      if (replace) {
        for (const open of files) open.session?.close();
        const gone = files;
        files = [];
        for (const open of gone) closed(open);
      }
      const labels = fileLabels(chosen.map(({file, path}) => ({name: file.name, path})),
        files.map((open) => open.label));
      const added = chosen.map(({file}, k) => new OpenFile(file, labels[k]));
      added[0].disk = disk;
      files.push(...added);
      opened(added);
      next();
      shown = null;
      show(added[0]);
    },
    close,
    show,
    files: () => files,
    shown: () => shown,
    // The shown file's conversion (see createSession()), or null.
    session: () => shown?.session ?? null,
    spareWarmed: () => spare !== null && warmed.has(spare),
  };
}
