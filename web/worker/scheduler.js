// The order the worker takes its messages in. One message at a time, or one
// inside a slice's making between its pieces (see takeWaiting()): every
// kind uses the converter's single set of buffers, none leaves state in them
// for the next, and the making never waits while they hold a piece's rows.
// The waiting messages are taken in the order of their kind: rows requests,
// then slices to list, then slices to make into logger.csv (once mayMake()
// says so), each kind in the order it came. The making takes the rows
// requests and slices to list that came meanwhile between two of its
// pieces: the first plot of 40,000 recordings came 0.6 s late in half the
// runs when it waited for a slice to be made, and logger.csv is made mostly
// while the browser stores the rows already made, which leaves the worker
// time to list. The id of the newest rows request is taken when it arrives,
// so that those it overtakes, still waiting, are dropped unanswered.

import {toWorker} from "../src/messages.js";

// Slices to make into logger.csv are the worker's own kind, "csv".
const turnOfKind = {[toWorker.load]: 0, [toWorker.rows]: 0, [toWorker.list]: 1, [toWorker.listFile]: 1, csv: 2};

// Whether logger.csv's rows may be made: once the file's last slice is
// listed (its slice to make then waits last: slices are listed in order),
// or once slicesListedAhead slices wait to be made. Storing the rows slowed
// the listing of the slices still to come, and logger.csv came no sooner
// for it (docs/performance.md). A larger file is listed that far ahead of
// its rows, and the page gives no more than slicesUnmade (64) slices ahead
// of the making, so the making starts before the page has to wait for it.
// A slice listed or a rows request takes the messages waiting up again.
export const slicesListedAhead = 32;

// handle(message) does a message's work; letMessagesIn() resolves once the
// messages that arrived meanwhile have been given to arrive(); wake() tells
// a making waiting for the browser that a message came (see
// CsvSink.room()). Slices to make are type "csv", put in by wait().
export function createScheduler({handle, letMessagesIn, wake}) {
  const waiting = [];
  let handling = false;
  let newestRows = null;

  function wait(message) {
    const later = waiting.findIndex((other) => turnOfKind[other.type] > turnOfKind[message.type]);
    waiting.splice(later < 0 ? waiting.length : later, 0, message);
  }

  const making = () => waiting.length > 0 && waiting[0].type === "csv";

  function mayMake() {
    const unmade = waiting.filter((message) => message.type === "csv");
    return unmade.length >= slicesListedAhead || unmade.at(-1)?.last === true;
  }

  // Whether a rows request is the newest, once the requests that came while
  // the worker was busy (a plot of 2,000 recordings takes it about half a
  // second) have been taken in: without that turn, the one of those that
  // arrived first was computed as the newest known.
  async function isNewestRows(message) {
    await letMessagesIn();
    return message.id === newestRows;
  }

  async function take(message) {
    if (message.type === toWorker.rows && !await isNewestRows(message)) return;
    await handle(message);
  }

  // Handles the waiting messages that go ahead of a slice to make; true if
  // there were any.
  async function takeWaiting() {
    const any = waiting.length > 0 && !making();
    while (waiting.length > 0 && !making()) await take(waiting.shift());
    return any;
  }

  async function handleWaiting() {
    handling = true;
    while (waiting.length > 0 && (!making() || mayMake())) await take(waiting.shift());
    handling = false;
  }

  return {
    // A message from the page.
    arrive(message) {
      if (message.type === toWorker.rows) newestRows = message.id;
      wait(message);
      if (!handling) handleWaiting();
      else wake();
    },
    wait,
    takeWaiting,
    // Lets the messages that arrived in, then handles those that go ahead of
    // a slice to make.
    async answerWaiting() {
      await letMessagesIn();
      await takeWaiting();
    },
    // Whether any message waits to be taken.
    anyWaiting: () => waiting.length > 0,
    // Drops the slices waiting to be made: logger.csv can no longer be
    // completed.
    dropMaking() {
      for (let i = waiting.length - 1; i >= 0; i--) {
        if (waiting[i].type === "csv") waiting.splice(i, 1);
      }
    },
  };
}
