// The chosen recordings: any set of them, not only a run, as in a file
// manager. A selection is {anchor, focus, indices}: indices ascending, the
// anchor where Shift extends from, the focus the row the keyboard is on (it
// may be unselected after Ctrl moves it). Functions return a new selection
// and never change the one given; a change that would pass `most`
// recordings is refused, returned as {...selection, refused: true}, and a
// run cut short to `most` comes with cut: true.

export const noSelection = Object.freeze({anchor: -1, focus: -1, indices: []});

function clamp(index, count) {
  return Math.min(Math.max(index, 0), count - 1);
}

// Recording `index` alone.
export function only(index, count) {
  if (count === 0) return noSelection;
  index = clamp(index, count);
  return {anchor: index, focus: index, indices: [index]};
}

// The run from the anchor to `index`, at most `most` of them counted from the
// anchor; with `add`, joined to the recordings already chosen.
export function extend(selection, index, count, most, add = false) {
  if (count === 0) return noSelection;
  const anchor = selection.anchor >= 0 ? clamp(selection.anchor, count) : clamp(index, count);
  let focus = clamp(index, count);
  const cut = Math.abs(focus - anchor) >= most;
  if (cut) focus = anchor + Math.sign(focus - anchor) * (most - 1);
  const run = [];
  for (let i = Math.min(anchor, focus); i <= Math.max(anchor, focus); i++) run.push(i);
  const indices = add ? [...new Set([...selection.indices, ...run])].sort((a, b) => a - b) : run;
  if (indices.length > most) return {...selection, refused: true};
  return cut ? {anchor, focus, indices, cut} : {anchor, focus, indices};
}

// Recording `index` added or, when chosen, taken out.
export function toggle(selection, index, count, most) {
  if (count === 0) return noSelection;
  index = clamp(index, count);
  const at = selection.indices.indexOf(index);
  if (at >= 0) {
    return {anchor: index, focus: index, indices: selection.indices.filter((i) => i !== index)};
  }
  if (selection.indices.length >= most) return {...selection, refused: true};
  return {anchor: index, focus: index, indices: [...selection.indices, index].sort((a, b) => a - b)};
}

// The focus moved to `index` and nothing else: Ctrl with the arrow keys.
export function moveFocus(selection, index, count) {
  if (count === 0) return noSelection;
  return {...selection, focus: clamp(index, count)};
}

// Whether recording `index` is chosen: a binary search of the indices.
export function isSelected(selection, index) {
  const {indices} = selection;
  let low = 0, high = indices.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (indices[middle] < index) low = middle + 1;
    else high = middle;
  }
  return low < indices.length && indices[low] === index;
}

export function sameIndices(a, b) {
  return a.indices.length === b.indices.length && a.indices.every((index, k) => index === b.indices[k]);
}

// The selection after a click on recording `index` of `count`: with `shift`
// the run from the anchor, with `add` (Ctrl, ⌘, or "Choose several") one
// added or taken out, else that one alone.
export function afterClick(selection, index, {shift, add}, count, most) {
  if (shift) return extend(selection, index, count, most, add);
  if (add) return toggle(selection, index, count, most);
  return only(index, count);
}

// The selection after a key in the list of `count` recordings, `pageRows`
// of which fit its view: the arrows, Page Up and Down, Home and End move the
// focus and choose it alone (Shift: the run from the anchor; Ctrl or ⌘: the
// focus alone moves; both: the run added), Space adds or takes out the
// focus, Ctrl+A chooses all. undefined for a key the list leaves to the
// browser; null for one it takes that changes nothing.
export function afterKey(selection, {key, shiftKey, ctrlKey, metaKey}, count, pageRows, most) {
  if (count === 0) return undefined;
  const moves = {ArrowDown: 1, ArrowUp: -1, PageDown: pageRows, PageUp: -pageRows};
  const add = ctrlKey || metaKey;
  let focus;
  if (key in moves) focus = selection.focus + moves[key];
  else if (key === "Home") focus = 0;
  else if (key === "End") focus = count - 1;
  else if (key === "a" && add) return extend(only(0, count), count - 1, count, most);
  else if (key === " ") return selection.focus >= 0 ? toggle(selection, selection.focus, count, most) : null;
  else return undefined;
  if (shiftKey) return extend(selection, focus, count, most, add);
  if (add) return moveFocus(selection, focus, count);
  return only(focus, count);
}

// The selection once `count` recordings are put in the list before
// recording `at` (a file listed among others): the same recordings chosen.
export function inserted(selection, at, count) {
  const moved = (index) => (index >= at ? index + count : index);
  return {anchor: moved(selection.anchor), focus: moved(selection.focus), indices: selection.indices.map(moved)};
}

// The selection once recordings `at` to `at + count - 1` go from a list of
// `total` (a file closed): theirs no longer chosen, the others still are. An
// anchor or focus on one that went moves to the one after them (or the
// last).
export function removed(selection, at, count, total) {
  const left = total - count;
  if (left <= 0) return noSelection;
  const moved = (index) => {
    if (index < at) return index;
    return index >= at + count ? index - count : Math.min(at, left - 1);
  };
  return {anchor: selection.anchor < 0 ? -1 : moved(selection.anchor),
    focus: selection.focus < 0 ? -1 : moved(selection.focus),
    indices: selection.indices.filter((index) => index < at || index >= at + count).map(moved)};
}
