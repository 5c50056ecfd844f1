// The requests for the rows of the chosen recordings, which the plot is made
// from. Requests made while one event is handled become one, sent once it is
// over, so that a key held down asks once per step the page can show. Each
// request takes a new id at once and aborts the one before it, as an
// AbortSignal would: an overtaken request is not sent once its blocks are
// read, and a reply to one is dropped. The worker itself computes only the
// newest of the requests waiting for it.
//
// Nothing here touches the document or the worker: what reads the blocks,
// sends the request and shows the rows is given to createPlotRequests().

// `read(offsets, signal, recordings)` reads the blocks at those offsets of
// the file shown, the recordings', into an ArrayBuffer (`signal` aborts once
// the request is overtaken or its file replaced: the read then stops, and
// what it read is dropped); `send(id, offsets, blocks)` asks the worker for their rows;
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
  let sent = null;         // {id, recordings} of the request sent last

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
      const offsets = recordings.map((recording) => recording.offset);
      const blocks = await read(offsets, controller.signal, recordings);
      if (controller.signal.aborted) return;  // overtaken while read
      reading = null;
      sent = {id, recordings};
      send(id, offsets, blocks);
    } catch (error) {
      // An overtaken request's failure would replace the newer plot; the
      // newest request reads the file again and fails in turn if it must.
      if (!fileSignal.aborted && !controller.signal.aborted) fail(error);
    }
  }

  // The worker's reply ({id, recordings: the rows}): shown when it answers
  // the newest request.
  function receive(message) {
    replies += 1;
    if (sent && message.id === newest && message.id === sent.id) show(message.recordings, sent.recordings);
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
    if (sent && id === newest && id === sent.id) fail(error);
  }

  return {request, receive, failed, reset, newest: () => newest, replies: () => replies};
}
