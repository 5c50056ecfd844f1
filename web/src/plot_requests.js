// The requests for the rows of the chosen recordings, which the plot is made
// from. Requests made while one event is handled become one, sent once it is
// over, so that a key held down asks once per step the page can show. Each
// request takes a new id at once and aborts the one before it, as an
// AbortSignal would: an overtaken request is not sent once its blocks are
// read, and a reply to one is dropped. The worker itself computes only the
// newest of the requests waiting for it.
//
// Recordings of several files (see recording_identity.js) are asked of
// each file's worker, one request a file under the one id, read together;
// the plot is shown once every file has answered. A file's recordings all
// have the same `file`, none for a file open alone.
//
// Nothing here touches the document or the worker: what reads the blocks,
// sends the request and shows the rows is given to createPlotRequests().

// `read(offsets, signal, recordings)` reads the blocks at those offsets of
// the recordings' file, into an ArrayBuffer (`signal` aborts once
// the request is overtaken or its file replaced: the read then stops, and
// what it read is dropped); `send(id, offsets, blocks, recordings)` asks
// their file's worker for their rows;
// `show(items, recordings)` plots the rows of the newest request; `clear()`
// is called for a request of no recordings; `fail(error)` for the newest
// request's read that failed while its file is still shown. `schedule(f)`
// runs f once the current event is over.
export function createPlotRequests({read, send, show, clear, fail, schedule = (f) => setTimeout(f, 0)}) {
  let newest = 0;          // the id of the newest request
  let replies = 0;         // replies received, shown or dropped
  let wanted = [];         // the recordings of the newest request
  let pending = false;     // a request waits for the current event to end
  let reading = null;      // the AbortController of the request being read
  let file = new AbortController();  // aborted when the file is replaced
  let sent = null;         // {id, recordings, groups, items} of the request sent last

  // The recordings by file, in the order each file first comes: [{file,
  // recordings}].
  function byFile(recordings) {
    const groups = new Map();
    for (const recording of recordings) {
      const file = recording.file ?? "";
      if (!groups.has(file)) groups.set(file, {file, recordings: []});
      groups.get(file).recordings.push(recording);
    }
    return [...groups.values()];
  }

  // Asks for the rows of `recordings` (an array of ListedRecording, in file
  // order).
  function request(recordings) {
    newest += 1;
    wanted = recordings;
    reading?.abort();
    reading = null;
    if (pending) return;
    pending = true;
    schedule(run);
  }

  async function run() {
    pending = false;
    const recordings = wanted;
    if (recordings.length === 0) {
      sent = null;
      clear();
      return;
    }
    const id = newest;
    const controller = new AbortController();
    reading = controller;
    const fileSignal = file.signal;
    try {
      const groups = byFile(recordings);
      const offsets = groups.map((group) => group.recordings.map((recording) => recording.offset));
      const blocks = await Promise.all(groups.map((group, g) => read(offsets[g], controller.signal, group.recordings)));
      if (controller.signal.aborted) return;  // overtaken while read
      reading = null;
      // The recordings in the order the files' rows are put together.
      sent = {id, recordings: groups.flatMap((group) => group.recordings), groups, items: new Map()};
      groups.forEach((group, g) => send(id, offsets[g], blocks[g], group.recordings));
    } catch (error) {
      // An overtaken request's failure would replace the newer plot; the
      // newest request reads the file again and fails in turn if it must.
      if (!fileSignal.aborted && !controller.signal.aborted) fail(error);
    }
  }

  // The reply of `file`'s worker ({id, recordings: the rows}): the plot is
  // shown once the newest request's every file has answered.
  function receive(message, file = "") {
    replies += 1;
    if (!sent || message.id !== newest || message.id !== sent.id) return;
    if (!sent.groups.some((group) => group.file === file)) return;
    sent.items.set(file, message.recordings);
    if (sent.items.size < sent.groups.length) return;
    show(sent.groups.flatMap((group) => sent.items.get(group.file)), sent.recordings);
  }

  // A new file: the requests about the last one go, and nothing is asked of
  // it any more.
  function reset() {
    file.abort();
    file = new AbortController();
    reading?.abort();
    reading = null;
    wanted = [];
    sent = null;
  }

  // The worker could not make the rows of request `id`: the newest
  // request's plot says so; an overtaken one's is dropped, as its rows would
  // be.
  function failed(id, error) {
    replies += 1;
    if (sent && id === newest && id === sent.id) {
      sent = null;  // the other files' rows make no plot now
      fail(error);
    }
  }

  return {request, receive, failed, reset, newest: () => newest, replies: () => replies};
}
