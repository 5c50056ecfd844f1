// A file's recordings listed ahead of its conversion (see open_files.js, which
// decides which files and when): the listing alone, nothing of the file kept.
// Where the engine lets it, the worker reads the file itself, so that the
// page's thread, which lays out the list, reads none of a thousand files;
// else (WebKit lets no worker read a chosen file) the page reads it a slice
// at a time and gives each over.

import {slicesOf, readSlice} from "./reading.js";
import {listOnlyMessage, listFileMessage} from "./messages.js";

// Files listed at once ahead of their conversion, a slice of each read while
// the worker lists another's.
export const listingAtOnce = 4;

// Both listings below take: `file` and its `order` among the files open
// (the worker's answers carry it); `worker`, to post to; `nextListing()`,
// resolving to the worker's next listed message about the file, null for a
// failure; `current()`, false once the file is no longer to be listed here;
// `take(listing)`, each slice's listing in turn. Each resolves to {outcome:
// "listed", size (the file's, as listed)}, or {outcome: "failed"} or
// {outcome: "gone"}.

// The worker reads the file and lists it a slice at a time.
export async function listedByWorker({file, order, worker, nextListing, current, take}) {
  worker.postMessage(listFileMessage(order, file));
  for (;;) {
    const listing = await nextListing();
    if (!current()) return {outcome: "gone"};
    if (!listing) return {outcome: "failed"};
    take(listing);
    if (listing.last) return {outcome: "listed", size: listing.done};
  }
}

// The page reads the file, and the worker lists each slice given it.
export async function listedHere({file, order, worker, nextListing, current, take}) {
  for (const slice of slicesOf(file.size)) {
    const bytes = await readSlice(file, slice);
    if (!current()) return {outcome: "gone"};
    const {message, transfer} = listOnlyMessage(order, slice.at, bytes, slice.last);
    worker.postMessage(message, transfer);
    const listing = await nextListing();
    if (!current()) return {outcome: "gone"};
    if (!listing) return {outcome: "failed"};
    take(listing);
  }
  return {outcome: "listed", size: file.size};
}
