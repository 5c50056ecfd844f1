// The files open in the page, several loggers' logger.bin at once. Each file
// is converted exactly as if it were the only one: a conversion of its own
// (session.js: its worker, its state, its logger.csv and its block reads),
// kept here, the one place that knows all the files. At most mostConverting
// are converted at once, the others waiting their turn in the order opened,
// and a folder's are listed ahead of them (listing_ahead.js); one file is
// shown (its console lines, status and logger.csv: every file's recordings
// are listed, and any plotted).
//
// Nothing here touches the document: the page is told through the callbacks
// given to createOpenFiles().

import {createSession, spareDelayMs, RowsFailed, readListedBlocks} from "./session.js";
import {fileLabels} from "./file_labels.js";
import {fromWorker, loadMessage, rowsMessage} from "./messages.js";
import {listingAtOnce, listedByWorker, listedHere} from "./listing_ahead.js";

// Files converted at once, each in a worker of its own: the rest wait. A
// file converted lets its worker go unless it is shown (its plots are
// asked of it), so that a folder of many files holds at most
// mostConverting workers, the shown file's and the plotter (see
// requestRows()).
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
// where names repeat), `order` (its place in the order the files were
// opened: the page's files are listed and exported in it), its `file`, `state` (waiting, converting, done or
// error), `message` (the failure, said for people), `csv` (its logger.csv
// once made, a Blob) or `written` ({name, bytes}: it went to disk; see
// csv_to_disk.js), `disk` (the file picked for it, if any) and `diskNote`
// (why it could not go there), `listings` (its slices' listings so far, to list it again
// when it is shown), `count` (its recordings listed), `listedAll`,
// `listedAhead` (its listing came ahead of its conversion, whose own
// listing is then not told again) and `progress` (bytes).
class OpenFile {
  constructor(file, label, order) {
    this.file = file;
    this.label = label;
    this.order = order;
    this.count = 0;
    this.state = "waiting";
    this.message = "";
    this.csv = null;
    this.written = null;
    this.disk = null;
    this.diskNote = "";
    this.listings = [];
    this.listedAll = false;
    this.listedAhead = null;
    this.progress = 0;
    this.session = null;
    this.closed = false;
    this.unlistable = false;
  }
}

// `startWorker()` makes a worker. For every file the page is told
//   changed(open)        its state, progress or logger.csv changed
//   opened(opens) / closed(open)  files came or went; allClosed() when all
//                        went at once (others chosen in their place)
//   listed(message, open)  a slice's listing (see listing.js), given its
//                        file's `file` (label) and `fileOrder` (order)
//   allListed(open)      every recording of the file listed
//   unlisted(open)       its recordings listed so far go: it is listed again
//   rows(message, open) / rowsFailed(id, error, open)  the answers to
//                        requestRows()
// For the file shown, what the conversion view shows (see createSession()),
// told again when another is shown: started(file), progress(bytes),
// shownListed(message), shownAllListed(open), finished(open),
// failed(text); and shownChanged(open or null) when another file is shown.
export function createOpenFiles({startWorker, changed, opened, closed, allClosed = () => {}, shownChanged,
  started, progress, listed, allListed, unlisted = () => {}, shownListed = () => {}, shownAllListed = () => {},
  finished, failed, rows, rowsFailed, later = setTimeout}) {
  let files = [];
  let shown = null;
  let openedCount = 0;  // files opened so far: the next one's order
  // One worker for the plots of the files that let theirs go (see
  // requestRows()); its requests carry the file's order, which its answers
  // give back.
  let plotter = null;
  let plotterAsked = null;  // {id, open} of its last request
  // The files being listed ahead: each one's wait for the plotter's
  // listing of its slice, by the file's order.
  const listWaits = new Map();
  let listers = 0;  // files being listed ahead now
  let workerReads = true;  // the engine lets a worker read a chosen file (WebKit does not)
  let listFrom = 0;  // the files before this place are listed, or past waiting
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

  // Tells what the page shows of the file shown of the listings it has.
  function tellShown(open) {
    for (const message of open.listings) shownListed(message);
    if (open.listedAll) shownAllListed(open);
  }

  // A slice's listing of `open`, whoever listed it: kept, and told.
  function take(open, message) {
    message.file = open.label;
    message.fileOrder = open.order;
    open.count += message.recordings.length / 3;
    open.listings.push(message);
    listed(message, open);
    if (isShown(open)) shownListed(message);
  }

  function allTaken(open) {
    open.listedAll = true;
    allListed(open);
    if (isShown(open)) shownAllListed(open);
  }

  // The listings of `open` so far go, from the list too.
  function clearListings(open) {
    open.listings = [];
    open.count = 0;
    open.listedAll = false;
    unlisted(open);
  }

  // What was listed of `open` goes: it is listed again.
  function forgetListing(open) {
    clearListings(open);
    open.listedAhead = null;
    listFrom = 0;
  }

  // `open` is closed, or replaced: its worker ends, and its listing ahead
  // stops.
  function letGo(open) {
    open.session?.close();
    open.session = null;
    open.closed = true;
    listWaits.get(open.order)?.(null);
  }

  function sessionOf(open) {
    return createSession({
      startWorker: takeWorker,
      spareAhead: false,
      giveBack,
      started: () => {
        // Listed ahead, and not changed since: its conversion's listing is
        // the same, and is not told again. Otherwise, or half listed, the
        // conversion lists it.
        const ahead = open.listedAhead;
        if (ahead && !(open.listedAll && ahead.size === open.file.size)) forgetListing(open);
        if (!isShown(open)) return;
        started(open.file);
        tellShown(open);
      },
      progress: (bytes) => {
        open.progress = bytes;
        changed(open);
        if (isShown(open)) progress(bytes);
      },
      listed: (message) => { if (!open.listedAhead) take(open, message); },
      allListed: () => { if (!open.listedAhead) allTaken(open); },
      finished: (csv, written) => {
        open.csv = csv;
        open.written = written;
        open.state = "done";
        changed(open);
        if (isShown(open)) finished(open);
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
      rows: (message) => rows(message, open),
      rowsFailed: (id, error) => rowsFailed(id, error, open),
      // Converted again, into a Blob: its listings come again.
      diskFailed: (text) => {
        open.diskNote = `${text.replace(/\.$/, "")}. It is made here instead: save it with its button.`;
        forgetListing(open);
        open.progress = 0;
        changed(open);
      },
    });
  }

  // Starts the files waiting, while fewer than mostConverting convert; the
  // spare comes back once none does.
  function next() {
    let converting = files.filter((open) => open.state === "converting").length;
    // More files waiting than may convert now (a folder): each is listed
    // ahead, and none more converts until all are, so that the list comes
    // in seconds rather than after minutes of making logger.csv files; the
    // two share the processor otherwise. Fewer, and each lists itself as
    // it converts, read once.
    const waiting = files.filter((open) => open.state === "waiting").length;
    if (waiting > mostConverting - converting) {
      while (listers < listingAtOnce && listAhead()) listers += 1;
      if (listers > 0) return;
    }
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
    letGo(open);
    listFrom = 0;
    files = files.filter((other) => other !== open);
    unlisted(open);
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
    tellShown(open);
    if (open.progress) progress(open.progress);
    if (open.state === "done") finished(open);
    else if (open.state === "error") failed(open.message);
  }

  // The plotter's answers, to the file whose order they carry while it is
  // open; a plotter that ends unasked fails the plot it was making.
  function plotterWorker() {
    if (plotter) return plotter;
    const made = takeWorker();
    made.onmessage = (event) => {
      const message = event.data;
      const listing = listWaits.get(message.conversion);
      if (listing && (message.type === fromWorker.listed || message.type === fromWorker.failed)) {
        listing(message.type === fromWorker.listed ? message : null);
        return;
      }
      const open = files.find((other) => other.order === message.conversion);
      if (!open) return;
      if (message.type === fromWorker.rows) rows(message, open);
      else if (message.type === fromWorker.rowsFailed) rowsFailed(message.id, new RowsFailed(message.message), open);
      else if (message.type === fromWorker.failed) rowsFailed(plotterAsked?.id, new RowsFailed(message.message), open);
    };
    made.onerror = (event) => {
      if (made !== plotter) return;
      plotter = null;
      for (const listing of [...listWaits.values()]) listing(null);
      const asked = plotterAsked;
      if (asked && files.includes(asked.open)) {
        rowsFailed(asked.id, new RowsFailed(`The converter stopped: ${event.message || "the browser ended it"}`),
          asked.open);
      }
    };
    plotter = made;
    return made;
  }

  // The listed messages of the file `open` being listed ahead, as they
  // come: a function that resolves to the next one, null for a failure (or
  // the file closed).
  function inboxOf(open) {
    const queue = [];
    let wake = null;
    listWaits.set(open.order, (message) => {
      queue.push(message);
      wake?.();
      wake = null;
    });
    return async () => {
      while (queue.length === 0) await new Promise((resolve) => { wake = resolve; });
      return queue.shift();
    };
  }

  // `open` could not be listed ahead: its conversion reads it, and says why
  // it cannot.
  function unlistable(open) {
    forgetListing(open);
    open.unlistable = true;
  }

  // Lists the next file waiting, ahead of its conversion, by the plotter
  // (see listing_ahead.js): a folder of many small files is listed whole in
  // seconds, while making every logger.csv takes far longer. The file's
  // conversion, when it comes, lists it again and tells nothing more of its
  // listing, unless the file's size changed since; a file that begins
  // converting while it is listed here, is closed, or whose listing fails
  // here is listed by its conversion alone. False when no file waits to be
  // listed.
  function listAhead() {
    const waits = (other) => other.state === "waiting" && !other.listedAhead && !other.listedAll && !other.unlistable;
    while (listFrom < files.length && !waits(files[listFrom])) listFrom += 1;
    const open = files[listFrom];
    if (!open) return false;
    const mine = {size: null};
    open.listedAhead = mine;
    const current = () => !open.closed && open.listedAhead === mine && open.state === "waiting";
    const listing = () => ({file: open.file, order: open.order, worker: plotterWorker(),
      nextListing: inboxOf(open), current, take: (message) => take(open, message)});
    (async () => {
      try {
        let listed = workerReads ? await listedByWorker(listing()) : {outcome: "failed"};
        if (listed.outcome === "failed" && current()) {
          // Read here instead; if that works, this engine lets no worker
          // read a chosen file, and the page reads the others too.
          const tried = workerReads;
          clearListings(open);
          listed = await listedHere(listing());
          if (listed.outcome === "listed" && tried) workerReads = false;
        }
        if (listed.outcome === "listed") {
          mine.size = listed.size;
          allTaken(open);
        } else if (listed.outcome === "failed" && current()) {
          unlistable(open);
        }
      } catch {
        if (current()) unlistable(open);
      } finally {
        if (listWaits.has(open.order)) listWaits.delete(open.order);
        listers -= 1;
        next();
      }
    })();
    return true;
  }

  // Asks for the rows of `open`'s blocks at `offsets` (`blocks` their bytes,
  // given over), answered as rows(message, open) with the same `id`: of its
  // own worker while it has one (converting or shown), else of the plotter,
  // so that a plot of many files' recordings starts one worker, not one a
  // file.
  function requestRows(open, id, offsets, blocks) {
    if (open.session?.working()) {
      open.session.requestRows(id, offsets, blocks);
      return;
    }
    const {message, transfer} = rowsMessage(open.order, id, offsets, blocks);
    plotterAsked = {id, open};
    plotterWorker().postMessage(message, transfer);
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
        for (const open of files) letGo(open);
        files = [];
        listFrom = 0;
        allClosed();
      }
      const labels = fileLabels(chosen.map(({file, path}) => ({name: file.name, path})),
        files.map((open) => open.label));
      const added = chosen.map(({file}, k) => new OpenFile(file, labels[k], openedCount++));
      added[0].disk = disk;
      files.push(...added);
      opened(added);
      next();
      shown = null;
      show(added[0]);
    },
    close,
    show,
    requestRows,
    // The blocks of `open` listed as `recordings` (see readListedBlocks()),
    // read until `signal` aborts; of a file listed ahead and not yet
    // converting, checked against the listing alone.
    readBlocks: (open, recordings, signal) => (open.session ? open.session.readBlocks(recordings, signal) :
      readListedBlocks(open.file, {size: open.file.size, lastModified: open.file.lastModified}, recordings, signal)),
    // The open file of label `label`, or undefined.
    byLabel: (label) => files.find((open) => open.label === label),
    files: () => files,
    shown: () => shown,
    // The shown file's conversion (see createSession()), or null.
    session: () => shown?.session ?? null,
    spareWarmed: () => spare !== null && warmed.has(spare),
  };
}
