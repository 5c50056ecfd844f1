// The recordings panel: the recordings listed (ListedRecording), every open
// file's under its label in the order the files were opened, each file's in
// file order; the selection among them (any recordings, of any files, up to
// maxSelected: see selection.js) with the mouse, touch and keys, and the
// word on a selection refused or cut short. The one owner of both; the plot
// is told of each change of the chosen recordings.

import {createList, listLayout, plural} from "./list.js";
import {ListedRecording, numberRows} from "./listing.js";
import {noSelection, only, extend, toggle, sameIndices, afterKey, afterClick, inserted, removed}
  from "./selection.js";

// The most recordings plotted at once: about 450,000 points.
export const maxSelected = 2000;

// While files are listed one after another (a folder of a thousand), the
// list is drawn again at most this often: drawn for each, the page spent
// more time laying itself out than listing.
export const relistMs = 250;

// `chosen(recordings)` is called when the chosen recordings change (the
// same chosen again keeps its plot and zoom); `clicked()` after a click on
// a row, once it is chosen; `labelled()` says whether files' labels head
// their recordings (several files open).
export function createRecordingsPanel({chosen, clicked, labelled = () => false}) {
  const box = document.getElementById("recordings");
  const message = document.getElementById("list-message");
  const chooseSeveral = document.getElementById("choose-several");
  const list = createList(box, box.querySelector(".rows"), (index, event) => {
    choose(afterClick(selection, index, {shift: event.shiftKey,
      add: event.ctrlKey || event.metaKey || chooseSeveral.checked}, recordings.length, maxSelected));
    clicked();
  });
  let recordings = [];   // the recordings listed, the files' one after another
  let groups = [];       // the files listed, in order: {order, label, count}
  const listing = new Map();  // files still being listed, by order: {label, recordings, rows}
  let layout = listLayout([], false);
  let selection = noSelection;
  // The selection is the page's own, not the user's: the first recording,
  // chosen as files are listed (in whatever order they finish), and moved to
  // the first file's when an earlier file is listed later.
  let automatic = false;
  let renderPending = false;
  let relistPending = false;

  function laidOut() {
    const withRecordings = groups.filter((group) => group.count > 0);
    layout = listLayout(withRecordings.map((group) => group.count), labelled());
    layout.labels = withRecordings.map((group) => group.label);
  }

  function render() {
    list.render(recordings, selection, layout, layout.labels);
  }

  function scheduleRender() {
    if (renderPending) return;
    renderPending = true;
    requestAnimationFrame(() => {
      renderPending = false;
      render();
    });
  }

  // The list drawn again soon, once for however many files are listed
  // meanwhile; at once (`now`) for the first, or a file closed.
  function scheduleRelist(now) {
    if (now) {
      scheduleRender();
      return;
    }
    if (relistPending) return;
    relistPending = true;
    setTimeout(() => {
      relistPending = false;
      scheduleRender();
    }, relistMs);
  }

  // Takes `next` as the selection, or says why not.
  function choose(next) {
    if (recordings.length === 0) return;
    const most = `At most ${plural(maxSelected, "recording")} are plotted at once`;
    message.textContent = next.refused ? `${most}: take one out first.` :
      next.cut ? `${most}: the run ends at the ${maxSelected.toLocaleString("en")}th from where it began.` : "";
    if (next.refused) return;
    const before = selection;
    selection = next;
    automatic = false;
    list.reveal(layout.rowOf(selection.focus), layout.rows);
    render();
    box.setAttribute("aria-activedescendant", `recording-${selection.focus}`);
    if (!sameIndices(selection, before)) chosen(selected());
  }

  function selected() {
    return selection.indices.map((i) => recordings[i]);
  }

  // The recordings from `anchor` to `focus`, at most maxSelected of them
  // counted from the anchor.
  function select(anchor, focus) {
    choose(extend(only(anchor, recordings.length), focus, recordings.length, maxSelected));
  }

  // The first recording of the file listed `order`th, and how many it has.
  function placeOf(order) {
    let at = 0;
    for (const group of groups) {
      if (group.order === order) return {at, count: group.count};
      at += group.count;
    }
    return null;
  }

  // Recordings put in or taken out: the same ones stay chosen, and the plot
  // is told only when a chosen one went. The list is drawn again once
  // before the next frame: a folder of a thousand files listed one after
  // another would otherwise lay the page out once a file.
  function changed(next, now = false) {
    const kept = next.indices.length === selection.indices.length;
    const focusMoved = next.focus !== selection.focus;
    selection = next;
    laidOut();
    if (focusMoved && selection.focus >= 0) box.setAttribute("aria-activedescendant", `recording-${selection.focus}`);
    else if (selection.focus < 0) box.removeAttribute("aria-activedescendant");
    scheduleRelist(now);
    if (!kept) chosen(selected());
  }

  box.addEventListener("scroll", scheduleRender);
  box.addEventListener("keydown", (event) => {
    const next = afterKey(selection, event, recordings.length, list.pageRows(), maxSelected);
    if (next === undefined) return;
    event.preventDefault();
    if (next) choose(next);
  });

  return {
    // No file: no recordings, none chosen.
    clear() {
      recordings = [];
      groups = [];
      listing.clear();
      laidOut();
      selection = noSelection;
      automatic = false;
      box.removeAttribute("aria-activedescendant");
      message.textContent = "";
      box.scrollTop = 0;
      render();
    },
    // A slice's listing (its file's `label` and `fileOrder` given it): its
    // recordings kept until the file is listed whole (listed()); a hidden
    // list is not laid out again for every slice.
    add(slice) {
      const order = slice.fileOrder;
      if (!listing.has(order)) listing.set(order, {label: slice.file, recordings: [], rows: 0});
      const file = listing.get(order);
      file.rows = numberRows(slice, file.rows);
      for (let i = 0; i < slice.recordings.length / 3; i++) file.recordings.push(new ListedRecording(slice, i));
    },
    // Every recording of the file `order` listed: its recordings in the
    // list, in their file's place, and the list's first chosen when none was
    // (or the page chose it).
    listed(order) {
      const file = listing.get(order) ?? {label: "", recordings: []};
      listing.delete(order);
      let place = groups.findIndex((group) => group.order > order);
      if (place < 0) place = groups.length;
      const at = groups.slice(0, place).reduce((sum, group) => sum + group.count, 0);
      groups.splice(place, 0, {order, label: file.label, count: file.recordings.length});
      // Not spread into push() or splice(): a file's 400,000 recordings
      // would pass the engines' limit on a call's arguments.
      if (at === recordings.length) for (const recording of file.recordings) recordings.push(recording);
      else recordings = recordings.slice(0, at).concat(file.recordings, recordings.slice(at));
      changed(inserted(selection, at, file.recordings.length), at === 0);
      const first = selection.indices.length === 1 && selection.indices[0] === 0;
      if (file.recordings.length > 0 && (selection.focus < 0 || (automatic && !first))) {
        select(0, 0);
        automatic = true;
      }
    },
    // The file `order` closed (or listed again): its recordings go, and
    // are no longer chosen.
    remove(order) {
      listing.delete(order);
      const place = placeOf(order);
      if (!place) return;
      const total = recordings.length;
      recordings.splice(place.at, place.count);
      groups = groups.filter((group) => group.order !== order);
      changed(removed(selection, place.at, place.count, total), true);
    },
    // The labels head the recordings or not (files opened or closed).
    relabel() {
      laidOut();
      scheduleRender();
    },
    // The file `order`'s recordings scrolled into view.
    reveal(order) {
      const place = placeOf(order);
      if (place && place.count > 0) list.reveal(layout.rowOf(place.at) - (labelled() ? 1 : 0), layout.rows);
      render();
    },
    count: () => recordings.length,
    select,
    toggle: (index) => choose(toggle(selection, index, recordings.length, maxSelected)),
    selected,
    selection: () => selection,
  };
}
