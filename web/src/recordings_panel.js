// The recordings panel: the recordings listed (ListedRecording, in file
// order), the selection among them (any recordings, up to maxSelected: see
// selection.js) with the mouse, touch and keys, and the word on a selection
// refused or cut short. The one owner of both; the plot is told of each
// change of the chosen recordings.

import {createList, plural} from "./list.js";
import {ListedRecording, numberRows} from "./listing.js";
import {noSelection, only, extend, toggle, sameIndices, afterKey, afterClick} from "./selection.js";

// The most recordings plotted at once: about 450,000 points.
export const maxSelected = 2000;

// `chosen(recordings)` is called when the chosen recordings change (the
// same chosen again keeps its plot and zoom); `clicked()` after a click on
// a row, once it is chosen.
export function createRecordingsPanel({chosen, clicked}) {
  const box = document.getElementById("recordings");
  const message = document.getElementById("list-message");
  const chooseSeveral = document.getElementById("choose-several");
  const list = createList(box, box.querySelector(".rows"), (index, event) => {
    choose(afterClick(selection, index, {shift: event.shiftKey,
      add: event.ctrlKey || event.metaKey || chooseSeveral.checked}, recordings.length, maxSelected));
    clicked();
  });
  let recordings = [];
  let rowsListed = 0;  // logger.csv's rows of the recordings listed
  let selection = noSelection;
  let renderPending = false;

  function render() {
    list.render(recordings, selection);
  }

  function scheduleRender() {
    if (renderPending) return;
    renderPending = true;
    requestAnimationFrame(() => {
      renderPending = false;
      render();
    });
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
    list.reveal(selection.focus, recordings.length);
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

  box.addEventListener("scroll", scheduleRender);
  box.addEventListener("keydown", (event) => {
    const next = afterKey(selection, event, recordings.length, list.pageRows(), maxSelected);
    if (next === undefined) return;
    event.preventDefault();
    if (next) choose(next);
  });

  return {
    // A new file: no recordings, none chosen.
    clear() {
      recordings = [];
      rowsListed = 0;
      selection = noSelection;
      box.removeAttribute("aria-activedescendant");
      message.textContent = "";
      box.scrollTop = 0;
      render();
    },
    // A slice's listing: its recordings added. The list is shown once
    // complete (shown()); a hidden list is not laid out again for every
    // slice.
    add(listing) {
      rowsListed = numberRows(listing, rowsListed);
      for (let i = 0; i < listing.recordings.length / 3; i++) recordings.push(new ListedRecording(listing, i));
    },
    // Every recording listed: the list shown, with the first chosen.
    shown() {
      render();
      if (recordings.length > 0) select(0, 0);
    },
    count: () => recordings.length,
    select,
    toggle: (index) => choose(toggle(selection, index, recordings.length, maxSelected)),
    selected,
    selection: () => selection,
  };
}
