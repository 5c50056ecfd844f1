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
