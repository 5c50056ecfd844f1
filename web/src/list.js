// The list of recordings: a listbox that makes elements only for the rows in
// view, so that a file of 400,000 recordings costs the page no more than one
// of ten. Browsers lay out no element taller than their limit (about 17.9
// million CSS pixels in Firefox, 33.5 million in Chromium); past
// maxListPixels the list is that tall and a scroll position stands for a
// proportionally larger one, so that every row can still be scrolled to.

import {stampText} from "./stamps.js";
import {isSelected} from "./selection.js";

export const maxListPixels = 8_000_000;

// The list's geometry: `height` of its scrolled content in pixels and
// `scale`, the rows' pixels per pixel of scrolling (1 below the limit).
export function listGeometry(count, rowHeight, viewport) {
  const natural = count * rowHeight;
  const height = Math.min(natural, maxListPixels);
  const scale = height > viewport ? (natural - viewport) / (height - viewport) : 1;
  return {height, scale, rowHeight};
}

// The rows' pixel at the top of the view, for a scroll position.
export function rowsTop(geometry, scrollTop) {
  return scrollTop * geometry.scale;
}

// The scroll position that brings row `index` fully into a view of
// `viewport` pixels scrolled to `scrollTop`, moving as little as it can.
export function scrollTopFor(geometry, index, scrollTop, viewport) {
  const top = index * geometry.rowHeight;
  const shownTop = rowsTop(geometry, scrollTop);
  if (top < shownTop) return Math.floor(top / geometry.scale);
  if (top + geometry.rowHeight > shownTop + viewport) {
    return Math.ceil((top + geometry.rowHeight - viewport) / geometry.scale);
  }
  return scrollTop;
}

// The text with its first letter a capital, to begin a sentence: the texts
// also written after a label or in a column's name begin in lower case.
export function sentence(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// "1 sample", "2 samples", "40,000 recordings".
export function plural(count, word) {
  return `${count.toLocaleString("en")} ${word}${count === 1 ? "" : "s"}`;
}

// The two lines of a recording's row: header and samples, then its stamps'
// dates and times (startSeconds, stopSeconds: null for a stamp that is no
// date, shown as stored); a stop on the start's day by its time alone, so
// that the line fits a narrow list.
export function listText(recording) {
  let samples = plural(recording.statedCount, "sample");
  if (recording.rowCount < recording.statedCount) samples += `, ${recording.rowCount} in the block`;
  const start = stampText(recording.startSeconds, recording.startText);
  let stop = stampText(recording.stopSeconds, recording.stopText);
  if (recording.startSeconds !== null && recording.stopSeconds !== null && stop.slice(0, 10) === start.slice(0, 10)) {
    stop = stop.slice(11);
  }
  return `${recording.header}  (${samples})\n${start} – ${stop}`;
}

// The rows of a list of recordings in groups, one a file: `counts` the
// recordings of each (none empty), in order, each group under a row of its
// file's label when `labelled` (several files open). Recordings are numbered
// across the groups, as the selection numbers them. Returns {rows (how
// many), starts (each group's first recording), groupOf(index), rowOf(index),
// at(row): {group, index}, index -1 for a label's row}.
export function listLayout(counts, labelled) {
  const starts = [];
  let total = 0;
  for (const count of counts) {
    starts.push(total);
    total += count;
  }
  const extra = labelled ? 1 : 0;
  const firstRow = (group) => starts[group] + extra * group;
  // The last group whose first (recording or row) is at most `value`.
  const last = (value, first) => {
    let low = 0, high = starts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (first(middle) <= value) low = middle;
      else high = middle - 1;
    }
    return low;
  };
  const groupOf = (index) => last(index, (group) => starts[group]);
  return {
    rows: total + extra * counts.length,
    starts,
    groupOf,
    rowOf: (index) => index + extra * (groupOf(index) + 1),
    at(row) {
      const group = last(row, firstRow);
      const into = row - firstRow(group) - extra;
      return {group, index: into < 0 ? -1 : starts[group] + into};
    },
  };
}

// The list's elements in `box` (the listbox) and its `rows` container;
// `clicked(index, event)` is called for a click on a recording's row.
// Recordings of several files are listed under their files' labels, each
// file's options in a group named by its label, so that a screen reader says
// the file on entering its recordings. Returns the functions the wiring
// calls; what they keep is the elements and the measured row height, nothing
// of the recordings.
export function createList(box, rows, clicked) {
  const pool = [];
  const labelPool = [];
  const groupPool = [];
  let rowHeight = 0;
  // The focused row when it is scrolled out of view: kept in the document,
  // unseen, so that the listbox's aria-activedescendant always names an
  // element, and the right one (pooled rows change their ids as they scroll).
  let focusRow = null;
  let focusGroup = null;

  // The height of a row as the style sheet makes it; measured once the list
  // is shown (a hidden element measures 0).
  function measure() {
    const probe = document.createElement("div");
    probe.setAttribute("role", "option");
    rows.append(probe);
    const height = probe.offsetHeight;
    probe.remove();
    return height;
  }

  function geometry(count) {
    rowHeight ||= measure();
    return rowHeight ? listGeometry(count, rowHeight, box.clientHeight || 12 * rowHeight) : null;
  }

  // Shows the rows in view of `recordings` with `selection` (see
  // selection.js), laid out by `layout` (see listLayout()) under the
  // `labels` of their files when it has labels' rows.
  function render(recordings, selection, layout = listLayout([recordings.length], false), labels = []) {
    const shape = geometry(layout.rows);
    if (!shape) return;  // not shown yet
    const labelled = layout.rows > recordings.length;
    // Read before the rows are written: reading the layout after a write
    // lays the page out again, once for every row.
    const scrollTop = box.scrollTop;
    const viewHeight = box.clientHeight || 12 * rowHeight;
    rows.style.height = `${shape.height}px`;
    const viewTop = rowsTop(shape, scrollTop);
    const first = Math.floor(viewTop / rowHeight);
    const visible = Math.ceil(viewHeight / rowHeight) + 1;
    const top = (row) => `${scrollTop + row * rowHeight - viewTop}px`;
    // The group element of each file in view, named by its label.
    const groups = new Map();
    const groupFor = (group) => {
      if (!labelled) return rows;
      if (!groups.has(group)) {
        const element = groupPool[groups.size] ??= newGroup();
        element.hidden = false;
        element.setAttribute("aria-label", labels[group]);
        groups.set(group, element);
      }
      return groups.get(group);
    };
    const show = (row, index, at) => {
      const group = labelled ? layout.groupOf(index) : 0;
      const count = labelled ? (layout.starts[group + 1] ?? recordings.length) - layout.starts[group] :
        recordings.length;
      row.dataset.index = String(index);
      row.id = `recording-${index}`;
      row.style.top = top(at);
      row.setAttribute("aria-posinset", String(index - layout.starts[group] + 1));
      row.setAttribute("aria-setsize", String(count));
      row.setAttribute("aria-selected", String(isSelected(selection, index)));
      row.classList.toggle("focus", index === selection.focus);
      row.textContent = listText(recordings[index]);
      return group;
    };
    let options = 0;
    let labelRows = 0;
    for (let row = first; row < Math.min(first + visible, layout.rows); row++) {
      const {group, index} = layout.at(row);
      if (index < 0) {
        const label = labelPool[labelRows++] ??= newLabel();
        label.hidden = false;
        label.style.top = top(row);
        label.textContent = labels[group];
        placeIn(groupFor(group), label);
      } else {
        const option = pool[options++] ??= newRow();
        option.hidden = false;
        show(option, index, row);
        placeIn(groupFor(group), option);
      }
    }
    for (let i = options; i < pool.length; i++) pool[i].hidden = true;
    for (let i = labelRows; i < labelPool.length; i++) labelPool[i].hidden = true;
    for (let i = groups.size; i < groupPool.length; i++) groupPool[i].hidden = true;
    const focus = selection.focus;
    const focusAt = focus >= 0 && focus < recordings.length ? layout.rowOf(focus) : -1;
    const away = focusAt >= 0 && (focusAt < first || focusAt >= first + visible);
    if (away) {
      focusRow ??= newRow();
      focusRow.hidden = false;
      const group = show(focusRow, focus, focusAt);
      focusRow.classList.add("visually-hidden");  // read, not seen
      focusRow.style.top = `${scrollTop}px`;  // and not in the way of scrolling
      if (labelled) {
        focusGroup ??= newGroup();
        focusGroup.hidden = groups.has(group);
        focusGroup.setAttribute("aria-label", labels[group]);
        placeIn(groups.get(group) ?? focusGroup, focusRow);
      } else {
        placeIn(rows, focusRow);
      }
    }
    if (focusRow && !away) {
      focusRow.hidden = true;
      focusRow.removeAttribute("id");  // the row in view has it now
      focusRow.classList.remove("focus");
    }
    if (focusGroup && (!away || !labelled)) focusGroup.hidden = true;
  }

  // Rows move between the files' groups as the list scrolls.
  function placeIn(parent, element) {
    if (element.parentElement !== parent) parent.append(element);
  }

  function newRow() {
    const row = document.createElement("div");
    row.setAttribute("role", "option");
    row.addEventListener("click", (event) => clicked(Number(row.dataset.index), event));
    rows.append(row);
    return row;
  }

  // A file's label above its recordings: seen, while screen readers hear
  // it as the name of the group.
  function newLabel() {
    const label = document.createElement("div");
    label.className = "file-group";
    label.setAttribute("aria-hidden", "true");
    return label;
  }

  function newGroup() {
    const group = document.createElement("div");
    group.setAttribute("role", "group");
    rows.append(group);
    return group;
  }

  // Scrolls so that row `row` of `count` rows is in view.
  function reveal(row, count) {
    const shape = geometry(count);
    if (!shape) return;
    box.scrollTop = scrollTopFor(shape, row, box.scrollTop, box.clientHeight);
  }

  function pageRows() {
    return rowHeight ? Math.max(1, Math.floor(box.clientHeight / rowHeight) - 1) : 1;
  }

  return {render, reveal, pageRows};
}
